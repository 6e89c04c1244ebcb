#pragma once
// Garmin activity-list entries and splits laps as rows of `activities` and `activity_laps`:
// distances in kilometres, speeds in km/h, durations "HH:MM:SS", times as local
// "YYYY-MM-DD HH:MM:SS". Every row keeps the JSON it came from. Nothing here fails: a missing
// or mistyped key gives NULL.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/tables/activity.hpp"
#include "db/writes.hpp"

namespace kestova::sync {

using core::Json;

// One `activity_laps` row: the parameters ?1 to ?17 of lap_insert_sql, in order.
struct LapRecord {
    std::string activity_id;
    std::int64_t lap = 0;
    std::optional<std::string> start_time, stop_time, elapsed_time, moving_time;
    std::optional<double> distance;
    std::optional<std::int64_t> calories, avg_hr, max_hr, avg_cadence, max_cadence;
    std::optional<double> avg_speed, max_speed, ascent, descent;
    std::string raw_json;

    std::vector<db::SqlValue> values() const;
};

// The insert of one lap row, prepared once per activity.
extern const std::string_view lap_insert_sql;

// One activity-list entry as an `activities` row; an entry without a usable "activityId"
// (a non-empty text or a number) gives an empty id, which the caller refuses.
db::ActivityRow map_activity(const Json& entry);

// "startTimeLocal" minus "startTimeGMT": the user's UTC offset at the activity's start.
std::optional<std::chrono::milliseconds> local_offset(const Json& entry);

// One "lapDTOs" element, with its start and stop times still in GMT.
LapRecord map_lap(const Json& element, std::int64_t index, std::string_view activity_id);
// Moves the lap's GMT start and stop times to local time; without an offset both become NULL.
void shift_lap_to_local(LapRecord& lap, std::optional<std::chrono::milliseconds> offset);

}  // namespace kestova::sync
