#include "db/sync_state.hpp"

#include <array>

#include "core/json.hpp"

namespace kestova::db {

namespace {

Result<void> run_with(Connection& connection, std::string_view sql, std::span<const SqlValue> values) {
    auto statement = connection.prepare(sql);
    if (!statement) return fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(values); !bound) return bound;
    return statement->run();
}

// Runs `steps()` in one write transaction, committed only when every step succeeded.
template <class Steps>
Result<void> in_transaction(Connection& connection, Steps&& steps) {
    auto transaction = Transaction::begin(connection, "BEGIN IMMEDIATE");
    if (!transaction) return fail(std::move(transaction.error()));
    if (auto done = steps(); !done) return done;
    return transaction->commit();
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
    auto statement = connection.prepare("SELECT value FROM sync_state WHERE key = ?1");
    if (!statement) return fail(std::move(statement.error()));
    if (auto bound = statement->bind(1, std::string(key)); !bound) return fail(std::move(bound.error()));
    auto has_row = statement->step();
    if (!has_row) return fail(std::move(has_row.error()));
    if (!*has_row) return std::optional<std::string>();
    auto value = statement->row().text("value");
    if (!value) return fail(std::move(value.error()));
    return std::optional<std::string>(std::move(*value));
}

Result<void> delete_sync_state(Connection& connection) {
    const std::array<SqlValue, 1> values{std::string(last_error_key)};
    return run_with(connection, "DELETE FROM sync_state WHERE key = ?1", values);
}

std::string last_error_json(const AppError& error, std::string_view at) {
    core::Json json = core::Json::object();
    json["kind"] = std::string(error.kind_name());
    json["message"] = error.message();
    json["at"] = std::string(at);
    return core::to_compact_json(json);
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
        auto stored = get_sync_state(connection, first_sync_completed_at_key);
        if (!stored) return fail(std::move(stored.error()));
        if (*stored) return {};
        return upsert_sync_state(connection, first_sync_completed_at_key, at, at);
    });
}

Result<void> claim_owner_profile(Connection& connection, std::string_view profile_id, std::string_view at) {
    return in_transaction(connection, [&]() -> Result<void> {
        auto owner = get_sync_state(connection, owner_profile_id_key);
        if (!owner) return fail(std::move(owner.error()));
        if (!*owner) return upsert_sync_state(connection, owner_profile_id_key, profile_id, at);
        if (**owner != profile_id) return fail(AppError::account_mismatch());
        return {};
    });
}

}  // namespace kestova::db
