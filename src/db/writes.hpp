#pragma once
// Row writes and the sync_state key/value store. Every function runs on the caller's
// connection inside whatever transaction the caller holds; none begins or ends one.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace kestova::db {

// Optional values become NULL.
template <class T>
SqlValue sql_value(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

// INSERT INTO table (...) VALUES (...) ON CONFLICT(first column) DO UPDATE SET every other
// column. `columns` are unquoted names in schema order, key first; one value per column.
Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values);

// sync_state keys.
inline constexpr std::string_view first_sync_completed_at_key = "first_sync_completed_at";
inline constexpr std::string_view last_attempt_started_at_key = "last_attempt_started_at";
inline constexpr std::string_view last_attempt_finished_at_key = "last_attempt_finished_at";
inline constexpr std::string_view last_success_at_key = "last_success_at";
inline constexpr std::string_view activities_synced_at_key = "activities_synced_at";
inline constexpr std::string_view last_error_key = "last_error";
inline constexpr std::string_view owner_profile_id_key = "owner_profile_id";

Result<void> upsert_sync_state(Connection& connection, std::string_view key, std::string_view value,
                               std::string_view updated_at);
Result<std::optional<std::string>> get_sync_state(Connection& connection, std::string_view key);
// Removes the last_error entry; removing an absent one is not an error.
Result<void> delete_sync_state(Connection& connection);

// The text stored under last_error: {"kind":…,"message":…,"at":…}, compact. Cannot fail.
std::string last_error_json(const AppError& error, std::string_view at);

}  // namespace kestova::db
