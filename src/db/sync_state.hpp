#pragma once
// sync_state, the sync engine's key/value record of its attempts: the keys, the single-key
// operations, the bookkeeping steps of an attempt and the stored last-error text.
//
// The single-key operations run inside whatever transaction the caller holds. Each bookkeeping
// step writes all its keys in one transaction of its own, so a reader never sees half a step and a
// failure (or a kill) between two keys leaves the record as it was; the caller holds none. Every
// timestamp key takes the same text as its value and its updated_at.

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace kestova::db {

inline constexpr std::string_view first_sync_completed_at_key = "first_sync_completed_at";
inline constexpr std::string_view last_attempt_started_at_key = "last_attempt_started_at";
inline constexpr std::string_view last_attempt_finished_at_key = "last_attempt_finished_at";
inline constexpr std::string_view last_success_at_key = "last_success_at";
inline constexpr std::string_view activities_synced_at_key = "activities_synced_at";
inline constexpr std::string_view last_error_key = "last_error";
inline constexpr std::string_view owner_profile_id_key = "owner_profile_id";

Result<void> upsert_sync_state(Connection& connection, std::string_view key, std::string_view value,
                               std::string_view updated_at);
// The stored text of `key`, none when it has no row; a value that is not valid text is an error.
Result<std::optional<std::string>> get_sync_state(Connection& connection, std::string_view key);
// Removes the last_error entry; removing an absent one is not an error.
Result<void> delete_sync_state(Connection& connection);

// The text stored under last_error: {"kind":…,"message":…,"at":…}, compact. Cannot fail.
std::string last_error_json(const AppError& error, std::string_view at);

// ---- Bookkeeping steps, one transaction each.

// An attempt begins: last_attempt_started_at.
Result<void> record_attempt_started(Connection& connection, std::string_view at);
// An attempt ends: last_attempt_finished_at, then by outcome: no failure, last_success_at with
// last_error removed; Cancelled, nothing more; any other failure, last_error.
Result<void> record_attempt_finished(Connection& connection, const std::optional<AppError>& failure,
                                     std::string_view at);
// An attempt that failed before it began: started, finished and last_error, all at `at`.
Result<void> record_attempt_refused(Connection& connection, const AppError& failure, std::string_view at);
// The first complete sync; written only while the key is absent.
Result<void> record_first_sync_completed(Connection& connection, std::string_view at);
// The profile that owns the local data: written when absent; AccountMismatch when another one
// owns it, with nothing written.
Result<void> claim_owner_profile(Connection& connection, std::string_view profile_id, std::string_view at);

}  // namespace kestova::db
