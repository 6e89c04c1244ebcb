#pragma once
// The desktop's heart card: each resting_hr day with that night's HRV, read from the two tables
// joined on the day. HeartRow is its one record; nothing writes it, the two tables' owners
// (db/tables/resting_hr.hpp, db/tables/hrv.hpp) write its parts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct HeartRow {
    std::string day;
    std::optional<double> resting_heart_rate;
    std::optional<std::int64_t> hrv_last_night_avg;
    std::optional<std::string> hrv_status;
};

// Each resting_hr day of the range with that night's HRV (null without an hrv row), newest
// first; a day with an hrv row only is not listed.
Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range);
// Reads the four fields by their result-column names, so any statement that yields them serves.
Result<HeartRow> read_heart_row(const Row& row);

// {"day":…,"resting_heart_rate":…,"hrv_last_night_avg":…,"hrv_status":…}
void write_row(core::JsonWriter& out, const HeartRow& row);

}  // namespace kestova::db
