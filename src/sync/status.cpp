#include "sync/status.hpp"

#include <set>

#include "core/utf8.hpp"
#include "db/sync_state.hpp"
#include "sync/sql.hpp"

namespace kestova::sync {
namespace {

using core::AppError;
using core::Result;

// Reads the stored error strictly; none when it does not have the stored form.
std::optional<LastError> parse_stored_error(std::string_view stored) {
    std::set<std::string> top_keys;
    bool repeated = false;
    const Json::parser_callback_t note_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && !top_keys.insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        return true;
    };
    Json value;
    try {
        value = Json::parse(stored, note_keys);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (repeated || !value.is_object()) {
        return std::nullopt;
    }
    const auto kind = value.find("kind");
    const auto message = value.find("message");
    const auto at = value.find("at");
    if (kind == value.end() || !kind->is_string() || message == value.end() || !message->is_string() ||
        (at != value.end() && !at->is_string())) {
        return std::nullopt;
    }
    return LastError{kind->get<std::string>(), message->get<std::string>(),
                     at == value.end() ? std::string() : at->get<std::string>()};
}

// {"phase","done","total"} as the status record carries it (no day).
Json progress_json(const SyncProgress& progress) {
    Json out = Json::object();
    out["phase"] = phase_name(progress.phase);
    out["done"] = progress.done;
    out["total"] = core::optional_json(progress.total);
    return out;
}

}  // namespace

Json SyncStatus::to_json() const {
    Json out = Json::object();
    out["running"] = running;
    out["progress"] = progress ? progress_json(*progress) : Json(nullptr);
    out["firstSyncCompletedAt"] = core::optional_json(first_sync_completed_at);
    out["lastSuccessAt"] = core::optional_json(last_success_at);
    out["lastAttemptAt"] = core::optional_json(last_attempt_at);
    if (last_error) {
        Json error = Json::object();
        error["kind"] = last_error->kind;
        error["message"] = last_error->message;
        error["at"] = last_error->at;
        out["lastError"] = std::move(error);
    } else {
        out["lastError"] = nullptr;
    }
    out["provisionalDays"] = provisional_days;
    Json counts = Json::object();
    counts["dailySummary"] = row_counts.daily_summary;
    counts["sleep"] = row_counts.sleep;
    counts["restingHr"] = row_counts.resting_hr;
    counts["hrv"] = row_counts.hrv;
    counts["activities"] = row_counts.activities;
    counts["activityLaps"] = row_counts.activity_laps;
    out["rowCounts"] = std::move(counts);
    out["oldestDay"] = core::optional_json(oldest_day);
    out["newestDay"] = core::optional_json(newest_day);
    out["dbPath"] = db_path;
    return out;
}

std::string SyncStatus::serialize() const { return core::to_compact_json(to_json()); }

LastError read_last_error(std::string_view stored) {
    if (auto parsed = parse_stored_error(stored)) {
        return std::move(*parsed);
    }
    return LastError{"Unknown", std::string(stored), {}};
}

Result<SyncStatus> read_sync_status(db::Db& db, bool running, std::optional<SyncProgress> progress) {
    SyncStatus status;
    status.running = running;
    status.progress = running ? progress : std::nullopt;
    auto read = db.read([&](db::Connection& connection) -> Result<void> {
        // One read transaction: every value from one committed state, never half of a sync's
        // bookkeeping beside the other half.
        auto snapshot = db::Transaction::begin(connection, "BEGIN DEFERRED");
        if (!snapshot) {
            return core::fail(snapshot.error());
        }
        auto stored_error = db::get_sync_state(connection, db::last_error_key);
        if (!stored_error) {
            return core::fail(stored_error.error());
        }
        if (*stored_error) {
            status.last_error = read_last_error(**stored_error);
        }

        auto range = first_row(connection, "SELECT min(day), max(day) FROM sync_days");
        if (!range) {
            return core::fail(range.error());
        }
        if (*range && (*range)->size() == 2) {
            status.oldest_day = text_of((**range)[0]);
            status.newest_day = text_of((**range)[1]);
        }

        if (auto times =
                read_sync_state(connection, {{db::first_sync_completed_at_key, &status.first_sync_completed_at},
                                             {db::last_success_at_key, &status.last_success_at},
                                             {db::last_attempt_started_at_key, &status.last_attempt_at}});
            !times) {
            return times;
        }

        for (const auto& [sql, target] : {
                 std::pair{"SELECT count(*) FROM sync_days WHERE status = 'provisional'", &status.provisional_days},
                 std::pair{"SELECT count(*) FROM daily_summary", &status.row_counts.daily_summary},
                 std::pair{"SELECT count(*) FROM sleep", &status.row_counts.sleep},
                 std::pair{"SELECT count(*) FROM resting_hr", &status.row_counts.resting_hr},
                 std::pair{"SELECT count(*) FROM hrv", &status.row_counts.hrv},
                 std::pair{"SELECT count(*) FROM activities", &status.row_counts.activities},
                 std::pair{"SELECT count(*) FROM activity_laps", &status.row_counts.activity_laps},
             }) {
            auto count = count_query(connection, sql);
            if (!count) {
                return core::fail(count.error());
            }
            *target = *count;
        }
        status.db_path = core::to_valid_utf8(db.path().native());
        return snapshot->commit();
    });
    if (!read) {
        return core::fail(read.error());
    }
    return status;
}

}  // namespace kestova::sync
