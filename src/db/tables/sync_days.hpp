#pragma once
// The table `sync_days`: the sync's record of each day it has stored, with the day's rows in one
// transaction. A day stays "provisional" while Garmin may still change it (today and yesterday)
// and becomes "final" after; the sync fetches a final day only once. Nothing but the sync writes
// it; the status readers read the range of stored days and the provisional ones.

#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"

namespace kestova::db {

// For the sync: the final days between ?1 and ?2 (day texts, inclusive), one column `day`; and
// the write of one day's status, ?1 the day, ?2 "final" or "provisional", ?3 the fetch time.
inline constexpr std::string_view sync_days_final_between_sql =
    "SELECT day FROM sync_days WHERE status = 'final' AND day BETWEEN ?1 AND ?2";
inline constexpr std::string_view sync_days_upsert_sql =
    "INSERT INTO sync_days (day, status, fetched_at) VALUES (?1, ?2, ?3)\n"
    "         ON CONFLICT(day) DO UPDATE SET status = excluded.status, fetched_at = excluded.fetched_at";

// For the status readers: the stored days, the oldest and newest day (one row, both NULL when
// none is stored), and the provisional days.
inline constexpr std::string_view sync_days_count_sql = "SELECT count(*) FROM sync_days";
inline constexpr std::string_view sync_days_span_sql = "SELECT min(day), max(day) FROM sync_days";
inline constexpr std::string_view sync_days_provisional_count_sql =
    "SELECT count(*) FROM sync_days WHERE status = 'provisional'";

// The provisional days, oldest first.
Result<std::vector<std::string>> query_provisional_days(Connection& connection);

}  // namespace kestova::db
