#pragma once
// The table `resting_hr`: one row per day of Garmin's resting heart rate. RestingHrRow is its one
// record: the sync takes it from one element of a 28-day answer and writes it; the MCP tool
// reads it back (the desktop reads it joined with hrv, db/queries.hpp).

#include <optional>
#include <string>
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

}  // namespace kestova::db
