#pragma once
// The read queries that the desktop commands and the MCP tools share, and the readers that
// turn result rows into records. Every query returns its whole list, newest first, or fails.
// Each duration text comes with its seconds (absent when the text is absent or not a duration).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct SleepRow {
    std::string day;
    std::optional<std::string> start, end;
    std::optional<std::string> total_sleep;
    std::optional<std::int64_t> total_sleep_seconds;
    std::optional<std::string> deep_sleep;
    std::optional<std::int64_t> deep_sleep_seconds;
    std::optional<std::string> light_sleep;
    std::optional<std::int64_t> light_sleep_seconds;
    std::optional<std::string> rem_sleep;
    std::optional<std::int64_t> rem_sleep_seconds;
    std::optional<std::string> awake;
    std::optional<std::int64_t> awake_seconds;
    std::optional<double> avg_spo2, avg_rr, avg_stress;
    std::optional<std::int64_t> score;
    std::optional<std::string> qualifier;
};

struct DailySummaryRow {
    std::string day;
    std::optional<std::int64_t> hr_min, hr_max, rhr, stress_avg, step_goal, steps;
    std::optional<std::string> moderate_activity_time;
    std::optional<std::int64_t> moderate_activity_seconds;
    std::optional<std::string> vigorous_activity_time;
    std::optional<std::int64_t> vigorous_activity_seconds;
    std::optional<std::string> intensity_time_goal;
    std::optional<std::int64_t> intensity_time_goal_seconds;
    std::optional<double> floors_up, floors_down, floors_goal, distance;
    std::optional<std::int64_t> calories_goal, calories_total, calories_bmr, calories_active, calories_consumed;
    std::optional<double> spo2_avg, spo2_min, rr_waking_avg, rr_max, rr_min;
    std::optional<std::int64_t> bb_charged, bb_max, bb_min;
    std::optional<std::string> description;
};

struct HeartRow {
    std::string day;
    std::optional<double> resting_heart_rate;
    std::optional<std::int64_t> hrv_last_night_avg;
    std::optional<std::string> hrv_status;
};

Result<std::vector<SleepRow>> query_sleep(Connection& connection, const DayRange& range);
Result<std::vector<DailySummaryRow>> query_daily_summary(Connection& connection, const DayRange& range);
// Each resting_hr day of the range with that night's HRV (null without an hrv row); a day with
// an hrv row only is not listed.
Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range);

// Readers fetch every column by its result-column name, so they serve any statement that
// yields those names.
Result<SleepRow> read_sleep_row(const Row& row);
Result<DailySummaryRow> read_daily_summary_row(const Row& row);
Result<HeartRow> read_heart_row(const Row& row);

}  // namespace kestova::db
