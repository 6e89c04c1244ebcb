#include "mcp/activity_tools.hpp"

#include <array>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "db/days.hpp"
#include "db/row_reader.hpp"
#include "mcp/day_range_tools.hpp"
#include "mcp/params.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

using core::optional_json;

// These are the names read_lap_row() asks for; a column added to or dropped from one has to change
// in the other as well.
constexpr std::string_view lap_columns =
    "activity_id, lap, start_time, stop_time, elapsed_time, moving_time, distance, calories, avg_hr, max_hr, "
    "avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent";

McpError database_error(const core::AppError& error) { return to_mcp_error(tool_error_from_app_error(error)); }

core::Result<std::vector<LapRow>> query_laps(db::Connection& connection, const std::string& id) {
    const std::array<db::SqlValue, 1> parameters{id};
    return db::collect_rows(
        connection, fmt::format("SELECT {} FROM activity_laps WHERE activity_id = ?1 ORDER BY lap", lap_columns),
        parameters, &read_lap_row);
}

}  // namespace

core::Result<LapRow> read_lap_row(const db::Row& row) {
    LapRow lap;
    std::optional<std::int64_t> number;
    db::FieldReader in(row);
    in("activity_id", lap.activity_id)("lap", number)("start_time", lap.start_time)("stop_time", lap.stop_time)(
        "elapsed_time", lap.elapsed_time)("moving_time", lap.moving_time)("distance", lap.distance)(
        "calories", lap.calories)("avg_hr", lap.avg_hr)("max_hr", lap.max_hr)("avg_cadence", lap.avg_cadence)(
        "max_cadence", lap.max_cadence)("avg_speed", lap.avg_speed)("max_speed", lap.max_speed)("ascent", lap.ascent)(
        "descent", lap.descent);
    auto read = in.finish(std::move(lap));
    if (!read) return read;
    if (!number) return core::fail(core::AppError::database("the lap number is NULL"));
    read->lap = *number;
    if (read->elapsed_time) read->elapsed_seconds = db::hms_to_seconds(*read->elapsed_time);
    if (read->moving_time) read->moving_seconds = db::hms_to_seconds(*read->moving_time);
    return read;
}

// Builds the list answer without an intermediate Json object for each row. Key names and values
// have to be kept in step with activity_json() by hand, since the two share no code. With no rows
// the result is an empty array.
std::string activity_rows_to_json(const std::vector<db::ActivityRow>& rows) {
    // The twelve summary keys take the values of the full object; written straight to text.
    core::JsonWriter out;
    out.begin_array();
    for (const auto& row : rows) {
        out.begin_object();
        out.member("activity_id", row.activity_id);
        out.member("name", row.name);
        out.member("sport", row.sport);
        out.member("sub_sport", row.sub_sport);
        out.member("start_time", row.start_time);
        out.member("stop_time", row.stop_time);
        out.member("elapsed_time", row.elapsed_time);
        out.member("distance", row.distance);
        out.member("calories", row.calories);
        out.member("avg_hr", row.avg_hr);
        out.member("max_hr", row.max_hr);
        out.member("avg_speed", row.avg_speed);
        out.end_object();
    }
    out.end_array();
    return out.take();
}

// The activity id and lap number are written as they are, the latter because read_lap_row() has
// already refused a NULL; the remaining fields may be absent and then appear as null.
Json lap_json(const LapRow& lap) {
    Json out = Json::object();
    out["activity_id"] = lap.activity_id;
    out["lap"] = lap.lap;
    out["start_time"] = optional_json(lap.start_time);
    out["stop_time"] = optional_json(lap.stop_time);
    out["elapsed_time"] = optional_json(lap.elapsed_time);
    out["elapsed_seconds"] = optional_json(lap.elapsed_seconds);
    out["moving_time"] = optional_json(lap.moving_time);
    out["moving_seconds"] = optional_json(lap.moving_seconds);
    out["distance"] = optional_json(lap.distance);
    out["calories"] = optional_json(lap.calories);
    out["avg_hr"] = optional_json(lap.avg_hr);
    out["max_hr"] = optional_json(lap.max_hr);
    out["avg_cadence"] = optional_json(lap.avg_cadence);
    out["max_cadence"] = optional_json(lap.max_cadence);
    out["avg_speed"] = optional_json(lap.avg_speed);
    out["max_speed"] = optional_json(lap.max_speed);
    out["ascent"] = optional_json(lap.ascent);
    out["descent"] = optional_json(lap.descent);
    return out;
}

// The checks run in a fixed order that decides which error a caller sees: malformed arguments
// first, then a database that cannot be opened, then a limit below 1, and last a bad day range.
McpResult list_activities(const McpServer& server, const Json& arguments) {
    auto params = read_list_activities_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    if (params->limit < 1) return std::unexpected(to_mcp_error(ToolError::invalid_params("limit must be at least 1")));
    // This tool takes only a start and an end date, so the first argument stays empty.
    auto range = resolve_day_range(std::nullopt, params->start_date, params->end_date);
    if (!range) return std::unexpected(to_mcp_error(range.error()));
    // A limit above the maximum is lowered to it without an error. Together with the check above,
    // the query receives a value from 1 up to max_activity_limit.
    const auto limit = static_cast<std::uint32_t>(std::min(params->limit, max_activity_limit));
    auto rows = db::query_activities(opened->connection, *range, params->sport, limit);
    if (!rows) return std::unexpected(database_error(rows.error()));
    return compact_text_tool_result(activity_rows_to_json(*rows));
}

McpResult get_activity(const McpServer& server, const Json& arguments) {
    auto params = read_get_activity_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    if (core::trim_unicode_whitespace(params->activity_id).empty()) {
        return std::unexpected(to_mcp_error(ToolError::invalid_params("activity_id is required")));
    }
    auto activity = db::query_activity(opened->connection, params->activity_id);
    if (!activity) return std::unexpected(database_error(activity.error()));
    if (!*activity) {
        return std::unexpected(
            to_mcp_error(ToolError::invalid_params(fmt::format("Activity not found: {}", params->activity_id))));
    }
    std::optional<Json> lap_list;
    if (params->include_laps) {
        auto laps = query_laps(opened->connection, params->activity_id);
        if (!laps) return std::unexpected(database_error(laps.error()));
        lap_list = Json::array();
        for (const auto& lap : *laps)
            lap_list->push_back(lap_json(lap));
    }
    core::JsonWriter out;
    if (lap_list) {
        db::write_row(out, **activity, [&](core::JsonWriter& laps) { laps.value(*lap_list); });
    } else {
        db::write_row(out, **activity);
    }
    return compact_text_tool_result(out.take());
}

}  // namespace kestova::mcp
