#include "db/sync_state.hpp"

#include <algorithm>
#include <array>

#include "core/try.hpp"

namespace kestova::db {

namespace {

Result<void> run_with(Connection& connection, std::string_view sql, std::span<const SqlValue> values) {
    auto statement = KESTOVA_TRY(connection.prepare(sql));
    KESTOVA_TRY(statement.bind_all(values));
    return statement.run();
}

// Runs `steps()` in one write transaction, committed only when every step succeeded.
template <class Steps>
Result<void> in_transaction(Connection& connection, Steps&& steps) {
    auto transaction = KESTOVA_TRY(Transaction::begin(connection, "BEGIN IMMEDIATE"));
    KESTOVA_TRY(steps());
    return transaction.commit();
}

}  // namespace

Result<void> upsert_sync_state(Connection& connection, std::string_view key, std::string_view value,
                               std::string_view updated_at) {
    const std::array<SqlValue, 3> values{std::string(key), std::string(value), std::string(updated_at)};
    return run_with(connection,
                    "INSERT INTO sync_state (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
                    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                    values);
}

Result<std::optional<std::string>> get_sync_state(Connection& connection, std::string_view key) {
    auto statement = KESTOVA_TRY(connection.prepare("SELECT value FROM sync_state WHERE key = ?1"));
    KESTOVA_TRY(statement.bind(1, std::string(key)));
    if (!KESTOVA_TRY(statement.step())) return std::optional<std::string>();
    return std::optional<std::string>(KESTOVA_TRY(statement.row().text("value")));
}

Result<void> delete_sync_state(Connection& connection) {
    const std::array<SqlValue, 1> values{std::string(last_error_key)};
    return run_with(connection, "DELETE FROM sync_state WHERE key = ?1", values);
}

Result<SyncStateRecord> read_sync_state(Connection& connection) {
    struct Field {
        std::string_view key;
        std::optional<std::string> SyncStateRecord::*member;
    };
    static constexpr std::array<Field, 6> fields{{
        {first_sync_completed_at_key, &SyncStateRecord::first_sync_completed_at},
        {last_attempt_started_at_key, &SyncStateRecord::last_attempt_started_at},
        {last_attempt_finished_at_key, &SyncStateRecord::last_attempt_finished_at},
        {last_success_at_key, &SyncStateRecord::last_success_at},
        {activities_synced_at_key, &SyncStateRecord::activities_synced_at},
        {last_error_key, &SyncStateRecord::last_error},
    }};
    auto statement = KESTOVA_TRY(connection.prepare("SELECT key, value FROM sync_state"));
    SyncStateRecord record;
    while (KESTOVA_TRY(statement.step())) {
        const Row row = statement.row();
        const std::string key = KESTOVA_TRY(row.text("key"));
        const auto field =
            std::find_if(fields.begin(), fields.end(), [&](const Field& candidate) { return candidate.key == key; });
        if (field == fields.end()) continue;  // a key no reader shows
        record.*field->member = KESTOVA_TRY(row.text("value"));
    }
    return record;
}

std::string last_error_json(const AppError& error, std::string_view at) {
    core::Json json = core::Json::object();
    json["kind"] = std::string(error.kind_name());
    json["message"] = error.message();
    json["at"] = std::string(at);
    return core::to_compact_json(json);
}

namespace {

LastError unknown_error(std::string_view stored) { return LastError{"Unknown", std::string(stored), {}}; }

}  // namespace

LastError read_last_error(std::string_view stored) {
    // The shared reader also refuses a value nested too deep to handle safely.
    auto value = core::parse_json_unique_keys(stored);
    if (!value || !value->is_object()) return unknown_error(stored);
    const auto kind = value->find("kind");
    const auto message = value->find("message");
    const auto at = value->find("at");
    if (kind == value->end() || !kind->is_string() || message == value->end() || !message->is_string() ||
        (at != value->end() && !at->is_string())) {
        return unknown_error(stored);
    }
    return LastError{kind->get<std::string>(), message->get<std::string>(),
                     at == value->end() ? std::string() : at->get<std::string>()};
}

core::Json last_error_value(std::string_view stored) {
    if (auto parsed = core::parse_json(stored)) return std::move(*parsed);
    const LastError unknown = unknown_error(stored);
    core::Json json = core::Json::object();
    json["kind"] = unknown.kind;
    json["message"] = unknown.message;
    json["at"] = unknown.at;
    return json;
}

Result<void> record_attempt_started(Connection& connection, std::string_view at) {
    return upsert_sync_state(connection, last_attempt_started_at_key, at, at);
}

Result<void> record_attempt_finished(Connection& connection, const std::optional<AppError>& failure,
                                     std::string_view at) {
    return in_transaction(connection, [&]() -> Result<void> {
        if (auto written = upsert_sync_state(connection, last_attempt_finished_at_key, at, at); !written)
            return written;
        if (!failure) {
            if (auto written = upsert_sync_state(connection, last_success_at_key, at, at); !written) return written;
            return delete_sync_state(connection);
        }
        if (failure->kind() == AppError::Kind::Cancelled) return {};
        return upsert_sync_state(connection, last_error_key, last_error_json(*failure, at), at);
    });
}

Result<void> record_attempt_refused(Connection& connection, const AppError& failure, std::string_view at) {
    return in_transaction(connection, [&]() -> Result<void> {
        for (const auto& [key, value] : {
                 std::pair{last_attempt_started_at_key, std::string(at)},
                 std::pair{last_attempt_finished_at_key, std::string(at)},
                 std::pair{last_error_key, last_error_json(failure, at)},
             }) {
            if (auto written = upsert_sync_state(connection, key, value, at); !written) return written;
        }
        return {};
    });
}

Result<void> record_first_sync_completed(Connection& connection, std::string_view at) {
    return in_transaction(connection, [&]() -> Result<void> {
        if (KESTOVA_TRY(get_sync_state(connection, first_sync_completed_at_key))) return {};
        return upsert_sync_state(connection, first_sync_completed_at_key, at, at);
    });
}

Result<void> claim_owner_profile(Connection& connection, std::string_view profile_id, std::string_view at) {
    return in_transaction(connection, [&]() -> Result<void> {
        const auto owner = KESTOVA_TRY(get_sync_state(connection, owner_profile_id_key));
        if (!owner) return upsert_sync_state(connection, owner_profile_id_key, profile_id, at);
        if (*owner != profile_id) return fail(AppError::account_mismatch());
        return {};
    });
}

}  // namespace kestova::db
