// The statements each data tool runs, character for character: clients and the store's indexes
// rely on these texts, so they are part of the format.

#include <gtest/gtest.h>

#include "mcp_fixture.hpp"
#include "support/statement_log.hpp"

namespace kestova::mcp {
namespace {

// Shared by list_activities and get_activity, which select the same columns in the same order. The
// pieces join into one literal, so each line but the last needs its trailing comma and space.
// raw_json is stored with an activity but not selected.
constexpr std::string_view activity_columns =
    "activity_id, name, description, type, laps, sport, sub_sport, training_load, training_effect, "
    "anaerobic_training_effect, start_time, stop_time, elapsed_time, moving_time, distance, calories, avg_hr, max_hr, "
    "avg_rr, max_rr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent, max_temperature, "
    "min_temperature, start_lat, start_long, stop_lat, stop_long, hrz_1_time, hrz_2_time, hrz_3_time, hrz_4_time, "
    "hrz_5_time";

// `rest` brings its own leading space: "day" and " FROM hrv" give "SELECT day FROM hrv"; without
// it the text would read "dayFROM".
std::string select(std::string_view columns, std::string_view rest) {
    return "SELECT " + std::string(columns) + std::string(rest);
}

class StatementTexts : public test::McpFixture {};

TEST_F(StatementTexts, EachToolRunsItsOwnStatements) {
    put("daily_summary", {{"day", std::string("2024-03-01")}});
    // The activity that both get_activity cases ask for by its id.
    db::ActivityRow a;
    a.activity_id = "1";
    a.start_time = "2024-03-01 07:00:00";
    a.raw_json = "{}";
    ASSERT_TRUE(db::upsert_activity(*writer, a));

    // END is an SQL keyword, so the column of that name is quoted.
    const std::string sleep =
        "day, start, \"end\", total_sleep, deep_sleep, light_sleep, rem_sleep, awake, avg_spo2, avg_rr, avg_stress, "
        "score, qualifier";
    const std::string daily_summary =
        "day, hr_min, hr_max, rhr, stress_avg, step_goal, steps, moderate_activity_time, vigorous_activity_time, "
        "intensity_time_goal, floors_up, floors_down, floors_goal, distance, calories_goal, calories_total, "
        "calories_bmr, calories_active, calories_consumed, spo2_avg, spo2_min, rr_waking_avg, rr_max, rr_min, "
        "bb_charged, bb_max, bb_min, description";
    const std::string hrv =
        "day, weekly_avg, last_night_avg, last_night_5min_high, baseline_low, baseline_upper, status";
    // Only the first ten characters of start_time are compared. "2024-03-02 07:00:00" as a whole
    // sorts after "2024-03-02" and would fall outside a range ending that day; cut to its date, it
    // is included.
    const std::string in_days =
        " FROM activities WHERE substr(start_time, 1, 10) >= ?1 AND substr(start_time, 1, 10) <= ?2";
    // Filters are appended in a fixed order, dates before sport, and each takes the next free
    // placeholder: sport is ?3 after two dates, ?2 after one and ?1 alone. Where no date is given,
    // 1 = 1 holds the place, so that AND can follow. The limit is written into the text: 20 by
    // default, 7 as asked, 500 cut to 100. An empty sport still counts as a filter.
    const struct {
        const char* tool;
        Json arguments;
        std::vector<std::string> statements;
    } cases[] = {
        {"get_daily_summary",
         Json::object(),
         {select(daily_summary, " FROM daily_summary WHERE 1 = 1 ORDER BY day DESC")}},
        {"get_sleep", Json{{"date", "2024-03-01"}}, {select(sleep, " FROM sleep WHERE day = ?1 ORDER BY day DESC")}},
        {"get_resting_hr",
         Json{{"start_date", "2024-03-01"}, {"end_date", "2024-03-02"}},
         {"SELECT day, resting_heart_rate FROM resting_hr WHERE day >= ?1 AND day <= ?2 ORDER BY day DESC"}},
        {"get_hrv", Json{{"start_date", "2024-03-01"}}, {select(hrv, " FROM hrv WHERE day >= ?1 ORDER BY day DESC")}},
        {"get_hrv", Json{{"end_date", "2024-03-01"}}, {select(hrv, " FROM hrv WHERE day <= ?1 ORDER BY day DESC")}},
        {"list_activities",
         Json::object(),
         {select(activity_columns, " FROM activities WHERE 1 = 1 ORDER BY start_time DESC, activity_id LIMIT 20")}},
        {"list_activities",
         Json{{"start_date", "2024-03-01"}, {"end_date", "2024-03-02"}, {"sport", "running"}, {"limit", 7}},
         {select(activity_columns, in_days + " AND sport = ?3 ORDER BY start_time DESC, activity_id LIMIT 7")}},
        {"list_activities",
         Json{{"sport", "running"}, {"limit", 500}},
         {select(activity_columns,
                 " FROM activities WHERE 1 = 1 AND sport = ?1 ORDER BY start_time DESC, activity_id LIMIT 100")}},
        {"list_activities",
         Json{{"end_date", "2024-03-02"}, {"sport", ""}},
         {select(activity_columns,
                 " FROM activities WHERE substr(start_time, 1, 10) <= ?1 AND sport = ?2 ORDER BY "
                 "start_time DESC, activity_id LIMIT 20")}},
        {"get_activity",
         Json{{"activity_id", "1"}},
         {select(activity_columns, " FROM activities WHERE activity_id = ?1"),
          "SELECT activity_id, lap, start_time, stop_time, elapsed_time, moving_time, distance, calories, avg_hr, "
          "max_hr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent FROM activity_laps WHERE "
          "activity_id = ?1 ORDER BY lap"}},
        {"get_activity",
         Json{{"activity_id", "1"}, {"include_laps", false}},
         {select(activity_columns, " FROM activities WHERE activity_id = ?1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + core::to_compact_json(c.arguments));
        // Made inside the loop and before the call, so it holds the statements of this case alone
        // and not those that stored the rows.
        testing::StatementLog log;
        const auto answer = call(c.tool, c.arguments);
        ASSERT_TRUE(answer) << answer.error().message;
        // The whole list is compared, so one extra query or a different order fails as well.
        EXPECT_EQ(log.statements(), c.statements);
    }
}

TEST_F(StatementTexts, SyncStatusAsksEachTableForItsNewestDayInOrder) {
    // Without a recorded attempt the tool answers null, with no newest days in it.
    state("last_attempt_started_at", "2024-03-01T10:00:00Z");
    testing::StatementLog log;
    ASSERT_TRUE(call("get_sync_status", Json::object()));
    std::vector<std::string> newest_days;
    for (const auto& statement : log.statements()) {
        // The prefix picks out the statements that look for a newest day; others are left aside.
        if (statement.starts_with("SELECT max(day) FROM ")) newest_days.push_back(statement);
    }
    // In the first three tables a day counts only with a value that is neither null nor zero; in
    // daily_summary the row is enough. The order is that of the keys in latest_data.
    EXPECT_EQ(newest_days, (std::vector<std::string>{
                               "SELECT max(day) FROM sleep WHERE total_sleep IS NOT NULL AND total_sleep != '00:00:00'",
                               "SELECT max(day) FROM resting_hr WHERE resting_heart_rate > 0",
                               "SELECT max(day) FROM hrv WHERE last_night_avg > 0",
                               "SELECT max(day) FROM daily_summary",
                           }));
}

TEST_F(StatementTexts, SyncStatusListsTheProvisionalDaysOnce) {
    state("last_attempt_started_at", "2024-03-01T10:00:00Z");
    testing::StatementLog log;
    ASSERT_TRUE(call("get_sync_status", Json::object()));
    std::vector<std::string> day_lists;
    for (const auto& statement : log.statements()) {
        if (statement.starts_with("SELECT day FROM ")) day_lists.push_back(statement);
    }
    // One entry proves a single read, as a repeated query would add a second. The oldest day comes
    // first, unlike in the day-based data tools, which sort newest first.
    EXPECT_EQ(day_lists,
              std::vector<std::string>{"SELECT day FROM sync_days WHERE status = 'provisional' ORDER BY day"});
}

}  // namespace
}  // namespace kestova::mcp
