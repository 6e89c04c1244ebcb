#include "mcp/activity_tools.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "db/days.hpp"
#include "db/tables/activity_lap.hpp"
#include "mcp/day_range_tools.hpp"
#include "mcp/params.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

McpError database_error(const core::AppError& error) { return to_mcp_error(tool_error_from_app_error(error)); }

}  // namespace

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

McpResult list_activities(const McpServer& server, const Json& arguments) {
    auto params = read_list_activities_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    if (params->limit < 1) return std::unexpected(to_mcp_error(ToolError::invalid_params("limit must be at least 1")));
    auto range = resolve_day_range(std::nullopt, params->start_date, params->end_date);
    if (!range) return std::unexpected(to_mcp_error(range.error()));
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
    core::JsonWriter out;
    if (params->include_laps) {
        auto laps = db::query_laps(opened->connection, params->activity_id);
        if (!laps) return std::unexpected(database_error(laps.error()));
        // The lap objects take the place of the stored lap count.
        db::write_row(out, **activity, [&](core::JsonWriter& writer) {
            writer.begin_array();
            for (const auto& lap : *laps)
                db::write_row(writer, lap);
            writer.end_array();
        });
    } else {
        db::write_row(out, **activity);
    }
    return compact_text_tool_result(out.take());
}

}  // namespace kestova::mcp
