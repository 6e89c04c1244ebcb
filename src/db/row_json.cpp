#include "db/row_json.hpp"

namespace kestova::db {

void write_row(core::JsonWriter& out, const DailySummaryRow& row) {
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

void write_row(core::JsonWriter& out, const SleepRow& row) {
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

void write_row(core::JsonWriter& out, const HeartRow& row) {
    out.begin_object();
    out.member("day", row.day);
    out.member("resting_heart_rate", row.resting_heart_rate);
    out.member("hrv_last_night_avg", row.hrv_last_night_avg);
    out.member("hrv_status", row.hrv_status);
    out.end_object();
}

}  // namespace kestova::db
