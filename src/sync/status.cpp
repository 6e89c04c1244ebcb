/*
 * Gathers the sync status from the database and turns it into JSON for the window.
 * read_sync_status takes the live part (running, progress) from its caller and fills the rest
 * inside one read transaction: bookkeeping first, then the span of synced days, then the row
 * counts. The first query that fails ends the read, and the caller gets that error instead of a
 * partly filled status. to_json then works on the finished struct alone and needs no database.
 */
#include "sync/status.hpp"

#include "core/utf8.hpp"
#include "db/single_row.hpp"
#include "db/sync_state.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/activity_lap.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/hrv.hpp"
#include "db/tables/resting_hr.hpp"
#include "db/tables/sleep.hpp"
#include "db/tables/sync_days.hpp"

namespace kestova::sync {

using core::Result;

namespace {

// {"phase","done","total"} as the status record carries it (no day).
Json progress_json(const SyncProgress& progress) {
    Json out = Json::object();
    out["phase"] = phase_name(progress.phase);
    out["done"] = progress.done;
    out["total"] = core::optional_json(progress.total);
    return out;
}

}  // namespace

// The same set of keys is written on every call: without progress or a last error the key is still
// there with null, so a reader need not tell a missing key from an empty value. A new field has to
// be added here as well as to the struct.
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

Result<SyncStatus> read_sync_status(db::Db& db, bool running, std::optional<SyncProgress> progress) {
    SyncStatus status;
    status.running = running;
    // Progress handed in while no run is active is dropped, so the record cannot show an idle
    // engine with a phase under way.
    status.progress = running ? progress : std::nullopt;
    auto read = db.read([&](db::Connection& connection) -> Result<void> {
        // One read transaction: every value from one committed state, never half of a sync's
        // bookkeeping beside the other half.
        auto snapshot = db::Transaction::begin(connection, "BEGIN DEFERRED");
        if (!snapshot) {
            return core::fail(snapshot.error());
        }
        auto record = db::read_sync_state(connection);
        if (!record) {
            return core::fail(record.error());
        }
        if (record->last_error) {
            status.last_error = db::read_last_error(*record->last_error);
        }
        status.first_sync_completed_at = std::move(record->first_sync_completed_at);
        status.last_success_at = std::move(record->last_success_at);
        // This is the time the last attempt started, so it is not the time at which an error was
        // recorded.
        status.last_attempt_at = std::move(record->last_attempt_started_at);

        auto range = db::first_row(connection, db::sync_days_span_sql);
        if (!range) {
            return core::fail(range.error());
        }
        // Column 0 is taken as the oldest day and column 1 as the newest. Without a row of exactly
        // two columns both days stay absent, which is not an error.
        if (*range && (*range)->size() == 2) {
            status.oldest_day = db::text_of((**range)[0]);
            status.newest_day = db::text_of((**range)[1]);
        }

        // Each pair ties a count statement to the field it fills, and the loop runs them in this
        // order within the snapshot. A new table needs a pair here, a field in RowCounts and a key
        // in to_json.
        for (const auto& [sql, target] : {
                 std::pair{db::sync_days_provisional_count_sql, &status.provisional_days},
                 std::pair{db::daily_summary_count_sql, &status.row_counts.daily_summary},
                 std::pair{db::sleep_count_sql, &status.row_counts.sleep},
                 std::pair{db::resting_hr_count_sql, &status.row_counts.resting_hr},
                 std::pair{db::hrv_count_sql, &status.row_counts.hrv},
                 std::pair{db::activities_count_sql, &status.row_counts.activities},
                 std::pair{db::activity_laps_count_sql, &status.row_counts.activity_laps},
             }) {
            auto count = db::count_query(connection, sql);
            if (!count) {
                return core::fail(count.error());
            }
            *target = *count;
        }
        // A native path can hold bytes that are not UTF-8, while JSON text must be valid Unicode,
        // so the path is converted before it enters the record.
        status.db_path = core::to_valid_utf8(db.path().native());
        // The commit's result is the result of the whole read: if it fails, the filled status is
        // discarded.
        return snapshot->commit();
    });
    if (!read) {
        return core::fail(read.error());
    }
    return status;
}

}  // namespace kestova::sync
