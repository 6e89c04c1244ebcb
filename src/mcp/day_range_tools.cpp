#include "mcp/day_range_tools.hpp"

#include <fmt/format.h>

#include "mcp/params.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

using core::optional_json;

// Runs "SELECT <columns> FROM <table> WHERE <range on day> ORDER BY day DESC" and reads each row.
template <class RowRecord, class Reader>
core::Result<std::vector<RowRecord>> query_day_table(db::Connection& connection, std::string_view columns,
                                                     std::string_view table, const db::DayRange& range,
                                                     Reader read) {
    const db::WhereClause where = db::day_range_where(range, "day");
    auto statement =
        connection.prepare(fmt::format("SELECT {} FROM {} WHERE {} ORDER BY day DESC", columns, table, where.condition));
    if (!statement) return core::fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(where.parameters); !bound) return core::fail(std::move(bound.error()));
    std::vector<RowRecord> rows;
    for (;;) {
        auto more = statement->step();
        if (!more) return core::fail(std::move(more.error()));
        if (!*more) return rows;
        auto row = read(statement->row());
        if (!row) return core::fail(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
}

// The shared shape of the four tools: arguments, database, dates, query, answer.
template <class Query, class ToJson>
McpResult day_range_tool(const McpServer& server, const Json& arguments, Query query, ToJson to_json) {
    auto params = read_day_range_params(arguments);
    if (!params) return std::unexpected(params_error(params.error()));
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    auto range = resolve_day_range(params->date, params->start_date, params->end_date);
    if (!range) return std::unexpected(to_mcp_error(range.error()));
    auto rows = query(opened->connection, *range);
    if (!rows) return std::unexpected(to_mcp_error(tool_error_from_app_error(rows.error())));
    Json answer = Json::array();
    for (const auto& row : *rows) answer.push_back(to_json(row));
    return text_tool_result(answer);
}

core::Result<HrvRow> read_hrv_row(const db::Row& row) {
    HrvRow hrv;
    auto day = row.text("day");
    if (!day) return core::fail(std::move(day.error()));
    hrv.day = std::move(*day);
    struct Field {
        const char* name;
        std::optional<std::int64_t> HrvRow::*member;
    };
    for (const Field& field : {Field{"weekly_avg", &HrvRow::weekly_avg}, Field{"last_night_avg", &HrvRow::last_night_avg},
                               Field{"last_night_5min_high", &HrvRow::last_night_5min_high},
                               Field{"baseline_low", &HrvRow::baseline_low},
                               Field{"baseline_upper", &HrvRow::baseline_upper}}) {
        auto value = row.optional_integer(field.name);
        if (!value) return core::fail(std::move(value.error()));
        hrv.*field.member = *value;
    }
    auto status = row.optional_text("status");
    if (!status) return core::fail(std::move(status.error()));
    hrv.status = std::move(*status);
    return hrv;
}

core::Result<RestingHrRow> read_resting_hr_row(const db::Row& row) {
    auto day = row.text("day");
    if (!day) return core::fail(std::move(day.error()));
    auto rate = row.optional_real("resting_heart_rate");
    if (!rate) return core::fail(std::move(rate.error()));
    return RestingHrRow{std::move(*day), *rate};
}

}  // namespace

ToolResult<db::Date> parse_date_argument(std::string_view argument, std::string_view value) {
    auto day = db::parse_day(value);
    if (!day) return std::unexpected(ToolError::invalid_params(fmt::format("{} `{}` is not a YYYY-MM-DD date", argument, value)));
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
            return std::unexpected(ToolError::invalid_params(
                fmt::format("start_date {} is after end_date {} (dates are YYYY-MM-DD)", db::format_day(*start),
                            db::format_day(*end))));
        }
        return db::DayRange{db::DayRange::Between{*start, *end}};
    }
    if (start) return db::DayRange{db::DayRange::From{*start}};
    if (end) return db::DayRange{db::DayRange::Until{*end}};
    return db::DayRange{db::DayRange::All{}};
}

core::Result<std::vector<HrvRow>> query_hrv(db::Connection& connection, const db::DayRange& range) {
    return query_day_table<HrvRow>(connection,
                                   "day, weekly_avg, last_night_avg, last_night_5min_high, baseline_low, "
                                   "baseline_upper, status",
                                   "hrv", range, read_hrv_row);
}

core::Result<std::vector<RestingHrRow>> query_resting_hr(db::Connection& connection, const db::DayRange& range) {
    return query_day_table<RestingHrRow>(connection, "day, resting_heart_rate", "resting_hr", range,
                                         read_resting_hr_row);
}

Json daily_summary_json(const db::DailySummaryRow& row) {
    Json out = Json::object();
    out["day"] = row.day;
    out["hr_min"] = optional_json(row.hr_min);
    out["hr_max"] = optional_json(row.hr_max);
    out["rhr"] = optional_json(row.rhr);
    out["stress_avg"] = optional_json(row.stress_avg);
    out["step_goal"] = optional_json(row.step_goal);
    out["steps"] = optional_json(row.steps);
    out["moderate_activity_time"] = optional_json(row.moderate_activity_time);
    out["moderate_activity_seconds"] = optional_json(row.moderate_activity_seconds);
    out["vigorous_activity_time"] = optional_json(row.vigorous_activity_time);
    out["vigorous_activity_seconds"] = optional_json(row.vigorous_activity_seconds);
    out["intensity_time_goal"] = optional_json(row.intensity_time_goal);
    out["intensity_time_goal_seconds"] = optional_json(row.intensity_time_goal_seconds);
    out["floors_up"] = optional_json(row.floors_up);
    out["floors_down"] = optional_json(row.floors_down);
    out["floors_goal"] = optional_json(row.floors_goal);
    out["distance"] = optional_json(row.distance);
    out["calories_goal"] = optional_json(row.calories_goal);
    out["calories_total"] = optional_json(row.calories_total);
    out["calories_bmr"] = optional_json(row.calories_bmr);
    out["calories_active"] = optional_json(row.calories_active);
    out["calories_consumed"] = optional_json(row.calories_consumed);
    out["spo2_avg"] = optional_json(row.spo2_avg);
    out["spo2_min"] = optional_json(row.spo2_min);
    out["rr_waking_avg"] = optional_json(row.rr_waking_avg);
    out["rr_max"] = optional_json(row.rr_max);
    out["rr_min"] = optional_json(row.rr_min);
    out["bb_charged"] = optional_json(row.bb_charged);
    out["bb_max"] = optional_json(row.bb_max);
    out["bb_min"] = optional_json(row.bb_min);
    out["description"] = optional_json(row.description);
    return out;
}

Json sleep_json(const db::SleepRow& row) {
    Json out = Json::object();
    out["day"] = row.day;
    out["start"] = optional_json(row.start);
    out["end"] = optional_json(row.end);
    out["total_sleep"] = optional_json(row.total_sleep);
    out["total_sleep_seconds"] = optional_json(row.total_sleep_seconds);
    out["deep_sleep"] = optional_json(row.deep_sleep);
    out["deep_sleep_seconds"] = optional_json(row.deep_sleep_seconds);
    out["light_sleep"] = optional_json(row.light_sleep);
    out["light_sleep_seconds"] = optional_json(row.light_sleep_seconds);
    out["rem_sleep"] = optional_json(row.rem_sleep);
    out["rem_sleep_seconds"] = optional_json(row.rem_sleep_seconds);
    out["awake"] = optional_json(row.awake);
    out["awake_seconds"] = optional_json(row.awake_seconds);
    out["avg_spo2"] = optional_json(row.avg_spo2);
    out["avg_rr"] = optional_json(row.avg_rr);
    out["avg_stress"] = optional_json(row.avg_stress);
    out["score"] = optional_json(row.score);
    out["qualifier"] = optional_json(row.qualifier);
    return out;
}

Json hrv_json(const HrvRow& row) {
    Json out = Json::object();
    out["day"] = row.day;
    out["weekly_avg"] = optional_json(row.weekly_avg);
    out["last_night_avg"] = optional_json(row.last_night_avg);
    out["last_night_5min_high"] = optional_json(row.last_night_5min_high);
    out["baseline_low"] = optional_json(row.baseline_low);
    out["baseline_upper"] = optional_json(row.baseline_upper);
    out["status"] = optional_json(row.status);
    return out;
}

Json resting_hr_json(const RestingHrRow& row) {
    Json out = Json::object();
    out["day"] = row.day;
    out["resting_heart_rate"] = optional_json(row.resting_heart_rate);
    return out;
}

McpResult get_daily_summary(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_daily_summary, daily_summary_json);
}

McpResult get_sleep(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, db::query_sleep, sleep_json);
}

McpResult get_resting_hr(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, query_resting_hr, resting_hr_json);
}

McpResult get_hrv(const McpServer& server, const Json& arguments) {
    return day_range_tool(server, arguments, query_hrv, hrv_json);
}

}  // namespace kestova::mcp
