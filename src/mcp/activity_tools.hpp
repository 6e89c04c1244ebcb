#pragma once
// The activity tools. list_activities answers newest-first summaries of twelve keys, filtered by
// day range (on the first ten characters of start_time), exact sport and a limit (default 20,
// below 1 an error, above 100 capped). get_activity answers one activity in full, its `laps`
// holding the lap objects (ordered by lap) unless include_laps is false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/tables/activity.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

inline constexpr std::int64_t max_activity_limit = 100;

McpResult list_activities(const McpServer& server, const Json& arguments);
McpResult get_activity(const McpServer& server, const Json& arguments);

struct LapRow {
    std::string activity_id;
    std::int64_t lap = 0;
    std::optional<std::string> start_time, stop_time;
    std::optional<std::string> elapsed_time;
    std::optional<std::int64_t> elapsed_seconds;
    std::optional<std::string> moving_time;
    std::optional<std::int64_t> moving_seconds;
    std::optional<double> distance;
    std::optional<std::int64_t> calories, avg_hr, max_hr, avg_cadence, max_cadence;
    std::optional<double> avg_speed, max_speed, ascent, descent;
};

core::Result<LapRow> read_lap_row(const db::Row& row);

// The list's compact JSON text: per row the twelve summary keys activity_id, name, sport,
// sub_sport, start_time, stop_time, elapsed_time, distance, calories, avg_hr, max_hr, avg_speed.
std::string activity_rows_to_json(const std::vector<db::ActivityRow>& rows);
Json lap_json(const LapRow& lap);

}  // namespace kestova::mcp
