#pragma once
// The table `resting_hr`: one row per day of Garmin's resting heart rate. RestingHrRow is its one
// record: the sync takes it from one element of a 28-day answer and writes it; the MCP tool
// reads it back (the desktop reads it joined with hrv, db/tables/heart.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct RestingHrRow {
    std::string day;
    std::optional<double> resting_heart_rate;
    std::string raw_json;  // written only: that day's element, not the whole answer
};

// Inserts the day, or replaces every column of the stored one.
Result<void> upsert_resting_hr(Connection& connection, const RestingHrRow& row);
// Every day of the range, newest first.
Result<std::vector<RestingHrRow>> query_resting_hr(Connection& connection, const DayRange& range);

// {"day":…,"resting_heart_rate":…}
void write_row(core::JsonWriter& out, const RestingHrRow& row);

// For the status readers: the stored days, and the newest day with a measured rate.
inline constexpr std::string_view resting_hr_count_sql = "SELECT count(*) FROM resting_hr";
inline constexpr std::string_view resting_hr_latest_day_sql =
    "SELECT max(day) FROM resting_hr WHERE resting_heart_rate > 0";

}  // namespace kestova::db
