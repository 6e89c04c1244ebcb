#pragma once
// The table `daily_summary`: one row per day of Garmin's daily summary (heart rate, stress,
// steps, intensity minutes, floors, distance, calories, SpO2, respiration, Body Battery).
// DailySummaryRow is its one record: the sync fills it from the day's answer and writes it; the
// MCP tool and the desktop's card read it back, each intensity duration with its seconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct DailySummaryRow {
    std::string day;
    std::optional<std::int64_t> hr_min, hr_max, rhr, stress_avg, step_goal, steps;
    std::optional<std::string> moderate_activity_time;
    std::optional<std::int64_t> moderate_activity_seconds;  // read only
    std::optional<std::string> vigorous_activity_time;
    std::optional<std::int64_t> vigorous_activity_seconds;  // read only
    std::optional<std::string> intensity_time_goal;
    std::optional<std::int64_t> intensity_time_goal_seconds;  // read only
    std::optional<double> floors_up, floors_down, floors_goal, distance;
    std::optional<std::int64_t> calories_goal, calories_total, calories_bmr, calories_active, calories_consumed;
    std::optional<double> spo2_avg, spo2_min, rr_waking_avg, rr_max, rr_min;
    std::optional<std::int64_t> bb_charged, bb_max, bb_min;
    std::optional<std::string> description;
    std::string raw_json;  // written only: the day's answer
};

// Inserts the day, or replaces every column of the stored one.
Result<void> upsert_daily_summary(Connection& connection, const DailySummaryRow& row);
// Every day of the range, newest first.
Result<std::vector<DailySummaryRow>> query_daily_summary(Connection& connection, const DayRange& range);
Result<DailySummaryRow> read_daily_summary_row(const Row& row);

// 31 keys: the columns but raw_json, each duration followed by its *_seconds.
void write_row(core::JsonWriter& out, const DailySummaryRow& row);

// Two columns: the first and the last day (each found through the key on its own).
inline constexpr std::string_view daily_summary_day_span_sql =
    "SELECT (SELECT min(day) FROM daily_summary), (SELECT max(day) FROM daily_summary)";

// For the status readers: the stored days, and the newest of them.
inline constexpr std::string_view daily_summary_count_sql = "SELECT count(*) FROM daily_summary";
inline constexpr std::string_view daily_summary_latest_day_sql = "SELECT max(day) FROM daily_summary";

}  // namespace kestova::db
