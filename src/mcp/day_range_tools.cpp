#include "mcp/day_range_tools.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"
#include "mcp/params.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

// The shared shape of the four tools: arguments, database, dates, query, answer.
template <class Query>
McpResult day_range_tool(const McpServer& server, const Json& arguments, Query query) {
    auto params = read_day_range_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    auto range = resolve_day_range(params->date, params->start_date, params->end_date);
    if (!range) return std::unexpected(to_mcp_error(range.error()));
    auto rows = query(opened->connection, *range);
    if (!rows) return std::unexpected(to_mcp_error(tool_error_from_app_error(rows.error())));
    // Written straight to text: a whole history is thousands of rows.
    core::JsonWriter answer;
    answer.begin_array();
    for (const auto& row : *rows)
        write_row(answer, row);
    answer.end_array();
    return compact_text_tool_result(answer.take());
}

core::Result<HrvRow> read_hrv_row(const db::Row& row) {
    HrvRow r;
    db::FieldReader in(row);
    in("day", r.day)("weekly_avg", r.weekly_avg)("last_night_avg", r.last_night_avg)(
        "last_night_5min_high", r.last_night_5min_high)("baseline_low", r.baseline_low)(
        "baseline_upper", r.baseline_upper)("status", r.status);
    return in.finish(std::move(r));
}

core::Result<RestingHrRow> read_resting_hr_row(const db::Row& row) {
    RestingHrRow r;
    db::FieldReader in(row);
    in("day", r.day)("resting_heart_rate", r.resting_heart_rate);
    return in.finish(std::move(r));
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
    if (date) {
        auto day = parse_date_argument("date", *date);
        if (!day) return std::unexpected(std::move(day.error()));
        return db::DayRange{db::DayRange::Day{*day}};
    }
    std::optional<db::Date> start, end;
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

core::Result<std::vector<HrvRow>> query_hrv(db::Connection& connection, const db::DayRange& range) {
    return db::query_day_range(connection, "hrv",
                               "day, weekly_avg, last_night_avg, last_night_5min_high, baseline_low, "
                               "baseline_upper, status",
                               range, &read_hrv_row);
}

core::Result<std::vector<RestingHrRow>> query_resting_hr(db::Connection& connection, const db::DayRange& range) {
    return db::query_day_range(connection, "resting_hr", "day, resting_heart_rate", range, &read_resting_hr_row);
}

void write_row(core::JsonWriter& out, const db::DailySummaryRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("hr_min", row.hr_min);
    out.member("hr_max", row.hr_max);
    out.member("rhr", row.rhr);
    out.member("stress_avg", row.stress_avg);
    out.member("step_goal", row.step_goal);
    out.member("steps", row.steps);
    out.member("moderate_activity_time", row.moderate_activity_time);
    out.member("moderate_activity_seconds", row.moderate_activity_seconds);
    out.member("vigorous_activity_time", row.vigorous_activity_time);
    out.member("vigorous_activity_seconds", row.vigorous_activity_seconds);
    out.member("intensity_time_goal", row.intensity_time_goal);
    out.member("intensity_time_goal_seconds", row.intensity_time_goal_seconds);
    out.member("floors_up", row.floors_up);
    out.member("floors_down", row.floors_down);
    out.member("floors_goal", row.floors_goal);
    out.member("distance", row.distance);
    out.member("calories_goal", row.calories_goal);
    out.member("calories_total", row.calories_total);
    out.member("calories_bmr", row.calories_bmr);
    out.member("calories_active", row.calories_active);
    out.member("calories_consumed", row.calories_consumed);
    out.member("spo2_avg", row.spo2_avg);
    out.member("spo2_min", row.spo2_min);
    out.member("rr_waking_avg", row.rr_waking_avg);
    out.member("rr_max", row.rr_max);
    out.member("rr_min", row.rr_min);
    out.member("bb_charged", row.bb_charged);
    out.member("bb_max", row.bb_max);
    out.member("bb_min", row.bb_min);
    out.member("description", row.description);
    out.end_object();
}

void write_row(core::JsonWriter& out, const db::SleepRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("start", row.start);
    out.member("end", row.end);
    out.member("total_sleep", row.total_sleep);
    out.member("total_sleep_seconds", row.total_sleep_seconds);
    out.member("deep_sleep", row.deep_sleep);
    out.member("deep_sleep_seconds", row.deep_sleep_seconds);
    out.member("light_sleep", row.light_sleep);
    out.member("light_sleep_seconds", row.light_sleep_seconds);
    out.member("rem_sleep", row.rem_sleep);
    out.member("rem_sleep_seconds", row.rem_sleep_seconds);
    out.member("awake", row.awake);
    out.member("awake_seconds", row.awake_seconds);
    out.member("avg_spo2", row.avg_spo2);
    out.member("avg_rr", row.avg_rr);
    out.member("avg_stress", row.avg_stress);
    out.member("score", row.score);
    out.member("qualifier", row.qualifier);
    out.end_object();
}

void write_row(core::JsonWriter& out, const HrvRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("weekly_avg", row.weekly_avg);
    out.member("last_night_avg", row.last_night_avg);
    out.member("last_night_5min_high", row.last_night_5min_high);
    out.member("baseline_low", row.baseline_low);
    out.member("baseline_upper", row.baseline_upper);
    out.member("status", row.status);
    out.end_object();
}

void write_row(core::JsonWriter& out, const RestingHrRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("resting_heart_rate", row.resting_heart_rate);
    out.end_object();
}

McpResult get_daily_summary(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_daily_summary);
}

McpResult get_sleep(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_sleep);
}

McpResult get_resting_hr(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, query_resting_hr);
}

McpResult get_hrv(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, query_hrv);
}

}  // namespace kestova::mcp
