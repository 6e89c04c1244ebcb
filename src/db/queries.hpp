#pragma once
// The read queries that the desktop commands and the MCP tools share, and the readers that
// turn result rows into records. Every query returns its whole list, newest first, or fails.
// Each duration text comes with its seconds (absent when the text is absent or not a duration).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct HeartRow {
    std::string day;
    std::optional<double> resting_heart_rate;
    std::optional<std::int64_t> hrv_last_night_avg;
    std::optional<std::string> hrv_status;
};

// Each resting_hr day of the range with that night's HRV (null without an hrv row); a day with
// an hrv row only is not listed.
Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range);

// Readers fetch every column by its result-column name, so they serve any statement that
// yields those names.
Result<HeartRow> read_heart_row(const Row& row);

}  // namespace kestova::db
