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

#include "core/json.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/activity_lap.hpp"

namespace kestova::sync {

using core::Json;

// One activity-list entry as an `activities` row; an entry without a usable "activityId"
// (a non-empty text or a number) gives an empty id, which the caller refuses.
db::ActivityRow map_activity(const Json& entry);

// "startTimeLocal" minus "startTimeGMT": the user's UTC offset at the activity's start.
std::optional<std::chrono::milliseconds> local_offset(const Json& entry);

// One "lapDTOs" element, with its start and stop times still in GMT.
db::LapRow map_lap(const Json& element, std::int64_t index, std::string_view activity_id);
// Moves the lap's GMT start and stop times to local time; without an offset both become NULL.
void shift_lap_to_local(db::LapRow& lap, std::optional<std::chrono::milliseconds> offset);

}  // namespace kestova::sync
