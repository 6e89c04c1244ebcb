#pragma once
// The table `activities`: one row per Garmin activity, keyed by its id as text. ActivityRow is
// the one record of it: the sync fills it from Garmin's list entry and writes it, the MCP tools
// and the desktop's list read it back, with the seconds of its duration texts (absent when a
// text is absent or not a duration). Every statement on the table is here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct ActivityRow {
    std::string activity_id;
    std::optional<std::string> name, description, type;
    std::optional<std::int64_t> laps;
    std::optional<std::string> sport, sub_sport;
    std::optional<double> training_load, training_effect, anaerobic_training_effect;
    std::optional<std::string> start_time, stop_time;
    std::optional<std::string> elapsed_time;
    std::optional<std::int64_t> elapsed_seconds;  // read only
    std::optional<std::string> moving_time;
    std::optional<std::int64_t> moving_seconds;  // read only
    std::optional<double> distance;
    std::optional<std::int64_t> calories, avg_hr, max_hr;
    std::optional<double> avg_rr, max_rr;
    std::optional<std::int64_t> avg_cadence, max_cadence;
    std::optional<double> avg_speed, max_speed, ascent, descent, max_temperature, min_temperature;
    std::optional<double> start_lat, start_long, stop_lat, stop_long;
    std::optional<std::string> hrz_1_time, hrz_2_time, hrz_3_time, hrz_4_time, hrz_5_time;
    std::array<std::optional<std::int64_t>, 5> hrz_seconds;  // read only, zone 1 first
    std::string raw_json;                                    // written only: the list entry the row was taken from
};

// Inserts the activity, or replaces every column of the stored one but its id; its laps stay.
Result<void> upsert_activity(Connection& connection, const ActivityRow& activity);
// Whether an activity of that id is stored.
Result<bool> has_activity(Connection& connection, std::string_view activity_id);
// The greatest start_time; none when there is none or it is not text.
Result<std::optional<std::string>> newest_activity_start(Connection& connection);

// limit 0 is AppError::InvalidInput("limit must be at least 1"); above 100 it is lowered to 100.
// The range applies to the first ten characters of start_time; `sport` matches exactly. Newest
// start_time first, ties by activity_id.
Result<std::vector<ActivityRow>> query_activities(Connection& connection, const DayRange& range,
                                                  const std::optional<std::string>& sport, std::uint32_t limit);
// The activity of that id exactly; none when there is none.
Result<std::optional<ActivityRow>> query_activity(Connection& connection, std::string_view activity_id);
// Reads the activity columns by their result-column names.
Result<ActivityRow> read_activity_row(const Row& row);

// The full object, 40 keys: the columns but raw_json, elapsed_seconds and moving_seconds after
// their texts, hrz_seconds (five values) last. `laps`, when given, writes the value of `laps` in
// place of the stored count, keeping its place.
void write_row(core::JsonWriter& out, const ActivityRow& row);
void write_row(core::JsonWriter& out, const ActivityRow& row, const std::function<void(core::JsonWriter&)>& laps);

// Two columns: the least and the greatest start_time (each found through the index on its own).
inline constexpr std::string_view activity_start_time_span_sql =
    "SELECT (SELECT min(start_time) FROM activities), (SELECT max(start_time) FROM activities)";

// For the status reader: the stored activities.
inline constexpr std::string_view activities_count_sql = "SELECT count(*) FROM activities";

}  // namespace kestova::db
