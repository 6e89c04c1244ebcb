/*
 * Calls the four date-range read commands through a CommandHarness and pins their answers: the
 * JSON text, the SQL statement behind each one and the rejections. Tests seed rows by writing
 * straight to the app's database, then read them back through the command, so a change in either
 * the schema or the command shows up here. A command creates the store when none exists yet, which
 * is why the tests on an empty store and on a store that cannot be opened seed nothing first.
 * Dates go in as text, and both ends of a range are included.
 */
#include "desktop/data_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "db/table.hpp"
#include "db/tables/activity.hpp"
#include "desktop/command_harness.hpp"
#include "support/statement_log.hpp"

namespace kestova::desktop {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::CommandHarness;

// Holds just the two required keys. A test that needs a limit adds it to the returned object.
Json range(const char* start, const char* end) { return {{"start", start}, {"end", end}}; }

// GoogleTest builds a new fixture for each TEST_F, so each test starts with a harness of its own
// and sees no rows seeded by another.
struct DataCommands : ::testing::Test {
    CommandHarness h;

    // Takes one or more statements separated by semicolons. ASSERT_TRUE in a helper leaves the
    // helper and not the test, so after a failed insert the test goes on and its later checks fail
    // as well; the first message is the one to read.
    void exec(const std::string& sql) {
        auto done = h.app->db->write([&](db::Connection& connection) { return connection.execute(sql); });
        ASSERT_TRUE(done) << done.error().message();
    }
    // Fills in the id, the start time and an empty raw_json, and leaves the remaining columns at
    // the row type's defaults, because the limit and order tests depend on nothing else.
    void activity(const std::string& id, const std::string& start_time) {
        db::ActivityRow a;
        a.activity_id = id;
        a.start_time = start_time;
        a.raw_json = "{}";
        ASSERT_TRUE(h.app->db->write([&](db::Connection& connection) { return db::upsert_activity(connection, a); }));
    }
};

TEST_F(DataCommands, TheFirstReadCreatesTheStoreAndAnswersAnEmptyArray) {
    for (const char* command : {"get_daily_summary", "get_sleep", "get_heart", "list_activities"}) {
        // A new harness for each command, since the first call creates the store: with a shared
        // one, only get_daily_summary would be tested against a missing store.
        CommandHarness fresh;
        EXPECT_EQ(fresh.call(command, range("2024-01-01", "2024-12-31")).text(), "ok []") << command;
        // Opened after the command has answered, so success shows that the read left a usable
        // store behind and did not merely answer an empty array.
        auto version = db::open_read_only(fresh.db_path());
        ASSERT_TRUE(version) << command;
    }
}

TEST_F(DataCommands, RowsCarryEveryKeyInOrderWithTheirSeconds) {
    // The times cover three outcomes: '00:45:00' gives 45 * 60 = 2700 seconds, '1:2' is returned
    // as text but its seconds are null, and a NULL time gives null for both. The whole number 12
    // in floors_up must come back as 12.0, while steps stays an integer.
    exec(
        "INSERT INTO daily_summary (day, hr_min, steps, moderate_activity_time, vigorous_activity_time, "
        "intensity_time_goal, floors_up, distance, spo2_avg, bb_max, description, raw_json) VALUES "
        "('2024-05-01', 41, 12000, '00:45:00', '1:2', NULL, 12, 9.5, 96, 88, 'Walk', '{}')");
    // '07:50:00' gives 7 * 3600 + 50 * 60 = 28200 seconds. The negative '-1:30:00' and the
    // two-part '00:20' keep their text and get null seconds.
    exec(
        "INSERT INTO sleep (day, start, \"end\", total_sleep, deep_sleep, awake, avg_rr, score, qualifier, "
        "raw_json) VALUES ('2024-05-01', '2024-04-30 23:10:00', '2024-05-01 07:00:00', '07:50:00', '-1:30:00', "
        "'00:20', 14.5, 82, 'GOOD', '{}')");
    // The first insert names no columns, so it relies on resting_hr having exactly these three in
    // this order. A column added to that table breaks this statement.
    exec(
        "INSERT INTO resting_hr VALUES ('2024-05-01', 48, '{}');"
        "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES ('2024-05-01', 61, 'BALANCED', '{}')");
    // 9e999 is too large for a double and SQLite stores it as infinity, which JSON cannot express.
    // The 'x' is a zone time that cannot be read as hours, minutes and seconds.
    exec(
        "INSERT INTO activities (activity_id, name, sport, distance, avg_speed, start_time, elapsed_time, "
        "hrz_1_time, hrz_5_time, raw_json) VALUES ('9001', 'Run', 'RUNNING', 10, 9e999, '2024-05-01 07:00:00', "
        "'00:50:01', '00:05:00', 'x', '{}')");
    // Start and end are the same day, which must still match because both bounds are inclusive.
    const auto day = range("2024-05-01", "2024-05-01");

    // Compared as text and not as parsed JSON, so the order of the keys and the form of the
    // numbers count too. raw_json is stored but must not appear in the answer.
    EXPECT_EQ(h.call("get_daily_summary", day).text(),
              R"(ok [{"day":"2024-05-01","hr_min":41,"hr_max":null,"rhr":null,"stress_avg":null,"step_goal":null,)"
              R"("steps":12000,"moderate_activity_time":"00:45:00","moderate_activity_seconds":2700,)"
              R"("vigorous_activity_time":"1:2","vigorous_activity_seconds":null,"intensity_time_goal":null,)"
              R"("intensity_time_goal_seconds":null,"floors_up":12.0,"floors_down":null,"floors_goal":null,)"
              R"("distance":9.5,"calories_goal":null,"calories_total":null,"calories_bmr":null,)"
              R"("calories_active":null,"calories_consumed":null,"spo2_avg":96.0,"spo2_min":null,)"
              R"("rr_waking_avg":null,"rr_max":null,"rr_min":null,"bb_charged":null,"bb_max":88,"bb_min":null,)"
              R"("description":"Walk"}])");
    EXPECT_EQ(h.call("get_sleep", day).text(),
              R"(ok [{"day":"2024-05-01","start":"2024-04-30 23:10:00","end":"2024-05-01 07:00:00",)"
              R"("total_sleep":"07:50:00","total_sleep_seconds":28200,"deep_sleep":"-1:30:00",)"
              R"("deep_sleep_seconds":null,"light_sleep":null,"light_sleep_seconds":null,"rem_sleep":null,)"
              R"("rem_sleep_seconds":null,"awake":"00:20","awake_seconds":null,"avg_spo2":null,"avg_rr":14.5,)"
              R"("avg_stress":null,"score":82,"qualifier":"GOOD"}])");
    EXPECT_EQ(h.call("get_heart", day).text(),
              R"(ok [{"day":"2024-05-01","resting_heart_rate":48.0,"hrv_last_night_avg":61,)"
              R"("hrv_status":"BALANCED"}])");
    const auto activities = h.call("list_activities", day);
    ASSERT_TRUE(activities.ok) << activities;
    ASSERT_EQ(activities.value.size(), 1u);
    const Json& run = activities.value[0];
    // The statement selects 37 columns, and the derived seconds bring the row to 40 keys.
    EXPECT_EQ(run.size(), 40u);
    EXPECT_EQ(run.begin().key(), "activity_id");
    EXPECT_EQ(run["activity_id"], "9001");
    // Checked as text because a JSON comparison treats 10 and 10.0 as equal and would miss a real
    // column written as an integer.
    EXPECT_EQ(core::to_compact_json(run["distance"]), "10.0");
    EXPECT_EQ(run["avg_speed"], nullptr) << "an infinite real";
    EXPECT_EQ(run["elapsed_seconds"], 3001);
    // The five zone times are gathered into one array in zone order: '00:05:00' gives 300, the
    // three unset zones give null, and so does the unreadable 'x' of zone five.
    EXPECT_EQ(core::to_compact_json(run["hrz_seconds"]), "[300,null,null,null,null]");
    EXPECT_EQ(std::prev(run.end()).key(), "hrz_seconds");
}

TEST_F(DataCommands, EachCommandRunsItsOneStatement) {
    kestova::testing::StatementLog log;
    // Done before the loop so that the statements which create the store are not counted against
    // the first case.
    ASSERT_TRUE(h.call("get_sleep", range("2024-01-01", "2024-01-01")).ok);  // creates the store
    // Each text is pinned in full, so a new column or a changed bound must be repeated here. Heart
    // rows start from resting_hr with a left join: a day without hrv still gives a row, but a day
    // that has hrv alone gives none. Activities compare the first ten characters of start_time,
    // which are its day, and no limit argument means LIMIT 20.
    const struct {
        const char* command;
        Json args;
        std::string statement;
    } cases[] = {
        {"get_heart", range("2024-01-01", "2024-01-31"),
         "SELECT r.day AS day, r.resting_heart_rate AS resting_heart_rate, h.last_night_avg AS hrv_last_night_avg, "
         "h.status AS hrv_status FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day WHERE r.day >= ?1 AND r.day <= "
         "?2 ORDER BY r.day DESC"},
        {"get_sleep", range("2024-01-01", "2024-01-31"),
         "SELECT day, start, \"end\", total_sleep, deep_sleep, light_sleep, rem_sleep, awake, avg_spo2, avg_rr, "
         "avg_stress, score, qualifier FROM sleep WHERE day >= ?1 AND day <= ?2 ORDER BY day DESC"},
        {"get_daily_summary", range("2024-01-01", "2024-01-31"),
         "SELECT day, hr_min, hr_max, rhr, stress_avg, step_goal, steps, moderate_activity_time, "
         "vigorous_activity_time, intensity_time_goal, floors_up, floors_down, floors_goal, distance, calories_goal, "
         "calories_total, calories_bmr, calories_active, calories_consumed, spo2_avg, spo2_min, rr_waking_avg, "
         "rr_max, rr_min, bb_charged, bb_max, bb_min, description FROM daily_summary WHERE day >= ?1 AND day <= ?2 "
         "ORDER BY day DESC"},
        {"list_activities", range("2024-01-01", "2024-01-31"),
         "SELECT activity_id, name, description, type, laps, sport, sub_sport, training_load, training_effect, "
         "anaerobic_training_effect, start_time, stop_time, elapsed_time, moving_time, distance, calories, avg_hr, "
         "max_hr, avg_rr, max_rr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent, max_temperature, "
         "min_temperature, start_lat, start_long, stop_lat, stop_long, hrz_1_time, hrz_2_time, hrz_3_time, "
         "hrz_4_time, hrz_5_time FROM activities WHERE substr(start_time, 1, 10) >= ?1 AND substr(start_time, 1, "
         "10) <= ?2 ORDER BY start_time DESC, activity_id LIMIT 20"},
    };
    for (const auto& c : cases) {
        log.clear();
        ASSERT_TRUE(h.call(c.command, c.args).ok) << c.command;
        // Equality with a list of one also fails when a command runs an extra statement.
        EXPECT_EQ(log.statements(), std::vector<std::string>{c.statement}) << c.command;
    }
}

TEST_F(DataCommands, DaysAreCheckedStartFirst) {
    struct Case {
        Json args;
        const char* message;
    };
    // The cases cover the form (no zero padding), the calendar (30 February) and spaces, which are
    // not trimmed. With two bad days the start is the one named, and the order of the days is
    // looked at after both have been read.
    const Case cases[] = {
        {range("2024-5-1", "2024-05-01"), "Invalid input: `2024-5-1` is not a YYYY-MM-DD date"},
        {range("2024-02-30", "2024-03-01"), "Invalid input: `2024-02-30` is not a YYYY-MM-DD date"},
        {range(" 2024-05-01", "2024-05-01"), "Invalid input: ` 2024-05-01` is not a YYYY-MM-DD date"},
        {range("2024-05-01", "2024-05-01 "), "Invalid input: `2024-05-01 ` is not a YYYY-MM-DD date"},
        {range("bad", "worse"), "Invalid input: `bad` is not a YYYY-MM-DD date"},
        {range("2024-05-02", "2024-05-01"), "Invalid input: start 2024-05-02 is after end 2024-05-01"},
    };
    for (const char* command : {"get_daily_summary", "get_sleep", "get_heart", "list_activities"}) {
        for (const auto& c : cases) {
            EXPECT_EQ(h.call(command, c.args).text(),
                      "rejected " + core::to_compact_json(Json{{"kind", "InvalidInput"}, {"message", c.message}}))
                << command << " " << c.args.dump();
        }
    }
}

TEST_F(DataCommands, ActivitiesFollowTheDayOfTheirStartAndTheLimit) {
    for (int i = 0; i < 120; ++i) {
        // Puts 28 activities in each month so that every date exists, February included, and a
        // higher number means a later start. For example, i = 119 gives month 1 + 4 = 5 and day 1
        // + 7 = 8, so a119 starts on 2024-05-08.
        activity(fmt::format("a{:03}", i), fmt::format("2024-{:02}-{:02} 07:00:00", 1 + i / 28, 1 + i % 28));
    }
    // Shares its day with a000 but starts in the last second. Comparing the whole start_time with
    // the end day would lose it, because "2024-01-01 23:59:59" sorts after "2024-01-01".
    activity("late", "2024-01-01 23:59:59");
    const auto count = [&](Json args) {
        const auto answer = h.call("list_activities", std::move(args));
        // EXPECT and not ASSERT, because a failed ASSERT returns without a value, which a lambda
        // that returns a size does not allow.
        EXPECT_TRUE(answer.ok) << answer;
        return answer.value.size();
    };
    // The year holds 121 activities, more than either bound. A missing limit and a null one both
    // give 20, and 500 is cut to 100 instead of being refused.
    Json year = range("2024-01-01", "2024-12-31");
    EXPECT_EQ(count(year), 20u);
    year["limit"] = nullptr;
    EXPECT_EQ(count(year), 20u);
    year["limit"] = 500;
    EXPECT_EQ(count(year), 100u);
    year["limit"] = 3;
    const auto newest = h.call("list_activities", year);
    EXPECT_EQ(newest.value[0]["activity_id"], "a119");
    EXPECT_EQ(newest.value[2]["activity_id"], "a117");
    // Zero is rejected, unlike a limit that is too high, which is lowered without an error.
    year["limit"] = 0;
    EXPECT_EQ(h.call("list_activities", year).text(),
              R"(rejected {"kind":"InvalidInput","message":"Invalid input: limit must be at least 1"})");

    const auto first_day = h.call("list_activities", range("2024-01-01", "2024-01-01"));
    ASSERT_EQ(first_day.value.size(), 2u);
    EXPECT_EQ(first_day.value[0]["activity_id"], "late");
    EXPECT_EQ(first_day.value[1]["activity_id"], "a000");
}

TEST_F(DataCommands, AStoreThatCannotBeOpenedIsADatabaseError) {
    // An ordinary file takes the folder's name, so no store can be created beneath it.
    std::ofstream(h.dir / "app.morvane.desktop") << "not a folder";
    const auto failed = h.call("get_sleep", range("2024-01-01", "2024-01-31"));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value["kind"], "Database") << failed;
}

}  // namespace
}  // namespace kestova::desktop
