#pragma once
// The table `activity_laps`: the laps of one activity, numbered from 0, keyed by (activity_id,
// lap) and deleted with their activity. LapRow is its one record: the sync fills it from Garmin's
// splits and writes an activity's laps all at once; get_activity reads them back in lap order,
// with the seconds of the two duration texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"

namespace kestova::db {

struct LapRow {
    std::string activity_id;
    std::int64_t lap = 0;
    std::optional<std::string> start_time, stop_time;
    std::optional<std::string> elapsed_time;
    std::optional<std::int64_t> elapsed_seconds;  // read only
    std::optional<std::string> moving_time;
    std::optional<std::int64_t> moving_seconds;  // read only
    std::optional<double> distance;
    std::optional<std::int64_t> calories, avg_hr, max_hr, avg_cadence, max_cadence;
    std::optional<double> avg_speed, max_speed, ascent, descent;
    std::string raw_json;  // written only: the splits element the row was taken from
};

// Deletes the laps stored for the activity, then inserts `laps` (one statement, prepared once).
// Runs inside the caller's transaction.
Result<void> replace_laps(Connection& connection, std::string_view activity_id, std::span<const LapRow> laps);

// The laps of the activity in lap order.
Result<std::vector<LapRow>> query_laps(Connection& connection, std::string_view activity_id);
// Reads the lap columns by their result-column names; a NULL lap number is an error.
Result<LapRow> read_lap_row(const Row& row);

// The lap object: the 18 fields in order, elapsed_seconds and moving_seconds after their texts.
void write_row(core::JsonWriter& out, const LapRow& lap);

// For the status reader: the stored laps of every activity.
inline constexpr std::string_view activity_laps_count_sql = "SELECT count(*) FROM activity_laps";

}  // namespace kestova::db
