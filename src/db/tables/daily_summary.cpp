/*
 * Writes and reads the daily summary, one record per day, with `fields` as the single description
 * of its columns. The upsert takes the stored values from it, the range query its select list,
 * read_daily_summary_row the members to fill and write_row the JSON keys, so a new column is added
 * to the record and to this table.
 */
#include "db/tables/daily_summary.hpp"

#include "db/table.hpp"

namespace kestova::db {
namespace {

using D = DailySummaryRow;

// Each `seconds` entry follows the text it is computed from, which keeps the pair together in the
// JSON. Its second member must be that text: intensity_time_goal_seconds reads
// intensity_time_goal, not one of the activity times.
constexpr auto fields = std::tuple{
    column("day", &D::day),
    column("hr_min", &D::hr_min),
    column("hr_max", &D::hr_max),
    column("rhr", &D::rhr),
    column("stress_avg", &D::stress_avg),
    column("step_goal", &D::step_goal),
    column("steps", &D::steps),
    column("moderate_activity_time", &D::moderate_activity_time),
    seconds("moderate_activity_seconds", &D::moderate_activity_seconds, &D::moderate_activity_time),
    column("vigorous_activity_time", &D::vigorous_activity_time),
    seconds("vigorous_activity_seconds", &D::vigorous_activity_seconds, &D::vigorous_activity_time),
    column("intensity_time_goal", &D::intensity_time_goal),
    seconds("intensity_time_goal_seconds", &D::intensity_time_goal_seconds, &D::intensity_time_goal),
    column("floors_up", &D::floors_up),
    column("floors_down", &D::floors_down),
    column("floors_goal", &D::floors_goal),
    column("distance", &D::distance),
    column("calories_goal", &D::calories_goal),
    column("calories_total", &D::calories_total),
    column("calories_bmr", &D::calories_bmr),
    column("calories_active", &D::calories_active),
    column("calories_consumed", &D::calories_consumed),
    column("spo2_avg", &D::spo2_avg),
    column("spo2_min", &D::spo2_min),
    column("rr_waking_avg", &D::rr_waking_avg),
    column("rr_max", &D::rr_max),
    column("rr_min", &D::rr_min),
    column("bb_charged", &D::bb_charged),
    column("bb_max", &D::bb_max),
    column("bb_min", &D::bb_min),
    column("description", &D::description),
    raw_json(&D::raw_json),
};

}  // namespace

Result<void> upsert_daily_summary(Connection& connection, const DailySummaryRow& row) {
    return upsert<fields>(connection, "daily_summary", row);
}

// The reader must match the select list: both come from `fields`, so every column
// read_daily_summary_row looks up by name is in the result.
Result<std::vector<DailySummaryRow>> query_daily_summary(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "daily_summary", select_list<fields>(), range, &read_daily_summary_row);
}

Result<DailySummaryRow> read_daily_summary_row(const Row& row) { return read_fields<DailySummaryRow>(fields, row); }

void write_row(core::JsonWriter& out, const DailySummaryRow& row) { write_fields(out, fields, row); }

}  // namespace kestova::db
