#include "db/queries.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"

namespace kestova::db {

namespace {

// END is an SQL keyword, so that column is quoted here, while read_sleep_row asks for it as plain
// end.
constexpr std::string_view sleep_columns =
    "day, start, \"end\", total_sleep, deep_sleep, light_sleep, rem_sleep, awake, avg_spo2, avg_rr, avg_stress, "
    "score, qualifier";

constexpr std::string_view daily_summary_columns =
    "day, hr_min, hr_max, rhr, stress_avg, step_goal, steps, moderate_activity_time, vigorous_activity_time, "
    "intensity_time_goal, floors_up, floors_down, floors_goal, distance, calories_goal, calories_total, "
    "calories_bmr, calories_active, calories_consumed, spo2_avg, spo2_min, rr_waking_avg, rr_max, rr_min, "
    "bb_charged, bb_max, bb_min, description";

// An absent text and a text that is not a duration both give none. The reader keeps the original
// text beside it, so the two cases can still be told apart.
std::optional<std::int64_t> seconds_of(const std::optional<std::string>& text) {
    return text ? hms_to_seconds(*text) : std::nullopt;
}

}  // namespace

// The record type is deduced from the reader passed in. Since day is the primary key, a range
// gives at most one row per day.
Result<std::vector<SleepRow>> query_sleep(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "sleep", sleep_columns, range, &read_sleep_row);
}

Result<std::vector<DailySummaryRow>> query_daily_summary(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "daily_summary", daily_summary_columns, range, &read_daily_summary_row);
}

Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range) {
    const auto where = day_range_where(range, "r.day");
    const auto sql = fmt::format(
        "SELECT r.day AS day, r.resting_heart_rate AS resting_heart_rate, h.last_night_avg AS hrv_last_night_avg, "
        "h.status AS hrv_status FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day WHERE {} ORDER BY r.day DESC",
        where.condition);
    return collect_rows(connection, sql, where.parameters, &read_heart_row, expected_rows(range));
}

Result<SleepRow> read_sleep_row(const Row& row) {
    SleepRow r;
    FieldReader in(row);
    in("day", r.day)("start", r.start)("end", r.end)("total_sleep", r.total_sleep)("deep_sleep", r.deep_sleep)(
        "light_sleep", r.light_sleep)("rem_sleep", r.rem_sleep)("awake", r.awake)("avg_spo2", r.avg_spo2)(
        "avg_rr", r.avg_rr)("avg_stress", r.avg_stress)("score", r.score)("qualifier", r.qualifier);
    r.total_sleep_seconds = seconds_of(r.total_sleep);
    r.deep_sleep_seconds = seconds_of(r.deep_sleep);
    r.light_sleep_seconds = seconds_of(r.light_sleep);
    r.rem_sleep_seconds = seconds_of(r.rem_sleep);
    r.awake_seconds = seconds_of(r.awake);
    return in.finish(std::move(r));
}

Result<DailySummaryRow> read_daily_summary_row(const Row& row) {
    DailySummaryRow r;
    FieldReader in(row);
    in("day", r.day)("hr_min", r.hr_min)("hr_max", r.hr_max)("rhr", r.rhr)("stress_avg", r.stress_avg)(
        "step_goal", r.step_goal)("steps", r.steps)("moderate_activity_time", r.moderate_activity_time)(
        "vigorous_activity_time", r.vigorous_activity_time)("intensity_time_goal", r.intensity_time_goal)(
        "floors_up", r.floors_up)("floors_down", r.floors_down)("floors_goal", r.floors_goal)("distance", r.distance)(
        "calories_goal", r.calories_goal)("calories_total", r.calories_total)("calories_bmr", r.calories_bmr)(
        "calories_active", r.calories_active)("calories_consumed", r.calories_consumed)("spo2_avg", r.spo2_avg)(
        "spo2_min", r.spo2_min)("rr_waking_avg", r.rr_waking_avg)("rr_max", r.rr_max)("rr_min", r.rr_min)(
        "bb_charged", r.bb_charged)("bb_max", r.bb_max)("bb_min", r.bb_min)("description", r.description);
    r.moderate_activity_seconds = seconds_of(r.moderate_activity_time);
    r.vigorous_activity_seconds = seconds_of(r.vigorous_activity_time);
    r.intensity_time_goal_seconds = seconds_of(r.intensity_time_goal);
    return in.finish(std::move(r));
}

Result<HeartRow> read_heart_row(const Row& row) {
    HeartRow r;
    FieldReader in(row);
    in("day", r.day)("resting_heart_rate", r.resting_heart_rate)("hrv_last_night_avg", r.hrv_last_night_avg)(
        "hrv_status", r.hrv_status);
    return in.finish(std::move(r));
}

}  // namespace kestova::db
