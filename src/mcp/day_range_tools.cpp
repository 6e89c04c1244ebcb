/*
 * Serves the four day-range tools through one template, to which each tool passes its own query.
 * The arguments are read as plain texts, the database is opened, resolve_day_range turns the texts
 * into a single db::DayRange, and the rows the query returns are written as the answer. A failure
 * leaves at the step where it occurs, so the order of the steps decides which error a call with
 * several faults gets.
 */
#include "mcp/day_range_tools.hpp"

#include <fmt/format.h>

#include "db/table.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/hrv.hpp"
#include "db/tables/resting_hr.hpp"
#include "db/tables/sleep.hpp"
#include "mcp/params.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

// The shared shape of the four tools: arguments, database, dates, query, answer.
template <class Query>
McpResult day_range_tool(const McpServer& server, const Json& arguments, Query query) {
    // Arguments of the wrong JSON type fail here, before the database is opened, so they are
    // reported even when there is no data; whether a text is a real date is judged only after the
    // open.
    auto params = read_day_range_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    auto range = resolve_day_range(params->date, params->start_date, params->end_date);
    if (!range) return std::unexpected(to_mcp_error(range.error()));
    auto rows = query(opened->connection, *range);
    if (!rows) return std::unexpected(to_mcp_error(tool_error_from_app_error(rows.error())));
    // Written straight to text: a whole history is thousands of rows.
    return compact_text_tool_result(db::rows_to_json(*rows));
}

}  // namespace

ToolResult<db::Date> parse_date_argument(std::string_view argument, std::string_view value) {
    auto day = db::parse_day(value);
    if (!day)
        return std::unexpected(
            ToolError::invalid_params(fmt::format("{} `{}` is not a YYYY-MM-DD date", argument, value)));
    return *day;
}

ToolResult<db::DayRange> resolve_day_range(const std::optional<std::string>& date,
                                           const std::optional<std::string>& start_date,
                                           const std::optional<std::string>& end_date) {
    // The bounds are not looked at on this path: with a valid `date`, even an unreadable
    // start_date or end_date goes unreported.
    if (date) {
        auto day = parse_date_argument("date", *date);
        if (!day) return std::unexpected(std::move(day.error()));
        return db::DayRange{db::DayRange::Day{*day}};
    }
    std::optional<db::Date> start, end;
    // The start is parsed before the end, so when both are unreadable the message names
    // start_date.
    if (start_date) {
        auto day = parse_date_argument("start_date", *start_date);
        if (!day) return std::unexpected(std::move(day.error()));
        start = *day;
    }
    if (end_date) {
        auto day = parse_date_argument("end_date", *end_date);
        if (!day) return std::unexpected(std::move(day.error()));
        end = *day;
    }
    if (start && end) {
        // Equal bounds pass: 2024-03-05 to 2024-03-05 gives a Between with that day at both ends.
        // One day later as the start is refused here, before a reversed range can reach the query.
        if (*end < *start) {
            return std::unexpected(
                ToolError::invalid_params(fmt::format("start_date {} is after end_date {} (dates are YYYY-MM-DD)",
                                                      db::format_day(*start), db::format_day(*end))));
        }
        return db::DayRange{db::DayRange::Between{*start, *end}};
    }
    if (start) return db::DayRange{db::DayRange::From{*start}};
    if (end) return db::DayRange{db::DayRange::Until{*end}};
    return db::DayRange{db::DayRange::All{}};
}

McpResult get_daily_summary(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_daily_summary);
}

McpResult get_sleep(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_sleep);
}

McpResult get_resting_hr(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_resting_hr);
}

McpResult get_hrv(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_hrv);
}

}  // namespace kestova::mcp
