#pragma once
// The table `hrv`: one row per day of Garmin's heart rate variability summary (weekly and last
// night's averages, the night's 5-minute high, the balanced baseline and the status). HrvRow is
// its one record: the sync fills it from the day's answer and writes it; the MCP tool reads it
// back (the desktop reads it joined with resting_hr, db/tables/heart.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct HrvRow {
    std::string day;
    std::optional<std::int64_t> weekly_avg, last_night_avg, last_night_5min_high, baseline_low, baseline_upper;
    std::optional<std::string> status;
    std::string raw_json;  // written only: the day's answer
};

// Inserts the day, or replaces every column of the stored one.
Result<void> upsert_hrv(Connection& connection, const HrvRow& row);
// Every day of the range, newest first.
Result<std::vector<HrvRow>> query_hrv(Connection& connection, const DayRange& range);

// 7 keys: the columns but raw_json.
void write_row(core::JsonWriter& out, const HrvRow& row);

// For the status readers: the stored days, and the newest day with a night's average.
inline constexpr std::string_view hrv_count_sql = "SELECT count(*) FROM hrv";
inline constexpr std::string_view hrv_latest_day_sql = "SELECT max(day) FROM hrv WHERE last_night_avg > 0";

}  // namespace kestova::db
