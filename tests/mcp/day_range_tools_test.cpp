/*
 * Tests the four tools that return one JSON object per day: get_daily_summary, get_sleep,
 * get_resting_hr and get_hrv. Each test starts with four days in resting_hr, which show how
 * arguments select and order rows; bad arguments are tried on all four tools. Stored rows are then
 * compared as full text, which fixes the keys, their order and the derived seconds. The last tests
 * cover stored data that cannot be read, a dropped table and a database file that does not exist.
 */
#include "mcp/day_range_tools.hpp"

#include <gtest/gtest.h>

#include "mcp_fixture.hpp"

namespace kestova::mcp {
namespace {

class DayRangeToolsTest : public test::McpFixture {
protected:
    void SetUp() override {
        // The base SetUp opens the writer that put needs, so it has to run first.
        McpFixture::SetUp();
        // The days go in oldest first, the reverse of the order the tools return.
        for (const char* day : {"2024-03-01", "2024-03-02", "2024-03-03", "2024-03-04"}) {
            put("resting_hr", {{"day", std::string(day)}, {"resting_heart_rate", std::int64_t{52}}});
        }
    }

    // Cuts the answer down to its days but keeps their order, so one comparison checks both the
    // selection and the sorting.
    std::vector<std::string> days(const Json& arguments) {
        std::vector<std::string> out;
        for (const Json& row : rows("get_resting_hr", arguments))
            out.push_back(row.at("day"));
        return out;
    }
};

using Days = std::vector<std::string>;

TEST_F(DayRangeToolsTest, ArgumentsSelectTheDaysNewestFirst) {
    // A null argument counts as not given. With date present the other two are not even checked,
    // so the start_date "bad" does no harm. Both ends of a range are included, which is why equal
    // bounds give one day. Keys these tools do not know are ignored: limit 1 still returns four
    // rows.
    const struct {
        Json arguments;
        Days days;
    } cases[] = {
        {Json::object(), {"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-01"}},
        {Json{{"date", nullptr}, {"start_date", nullptr}, {"end_date", nullptr}},
         {"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-01"}},
        {Json{{"date", "2024-03-02"}, {"start_date", "bad"}}, {"2024-03-02"}},
        {Json{{"start_date", "2024-03-02"}, {"end_date", "2024-03-03"}}, {"2024-03-03", "2024-03-02"}},
        {Json{{"start_date", "2024-03-03"}, {"end_date", "2024-03-03"}}, {"2024-03-03"}},
        {Json{{"start_date", "2024-03-03"}}, {"2024-03-04", "2024-03-03"}},
        {Json{{"end_date", "2024-03-02"}}, {"2024-03-02", "2024-03-01"}},
        {Json{{"date", "2025-01-01"}}, {}},
        {Json{{"limit", 1}, {"sport", 5}}, {"2024-03-04", "2024-03-03", "2024-03-02", "2024-03-01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::to_compact_json(c.arguments));
        EXPECT_EQ(days(c.arguments), c.days);
    }
    // A day without a row is a success with an empty array as its text, not an error.
    EXPECT_EQ(text("get_resting_hr", Json{{"date", "2025-01-01"}}), "[]");
}

TEST_F(DayRangeToolsTest, BadArgumentsAreInvalidParams) {
    // An empty string is a bad date, not a missing one. With two bad dates the message names
    // start_date. 2024-1-5 fails for its missing zeros; 2023-02-29 has the right form but is no
    // real day, as 2023 is not a leap year. A range that runs backwards is refused, not returned
    // empty.
    const struct {
        Json arguments;
        const char* message;
    } cases[] = {
        {Json{{"start_date", 20240301}},
         "failed to deserialize parameters: invalid type: integer `20240301`, expected a string"},
        {Json{{"date", true}}, "failed to deserialize parameters: invalid type: boolean `true`, expected a string"},
        {Json{{"end_date", Json::array()}},
         "failed to deserialize parameters: invalid type: sequence, expected a string"},
        {Json{{"date", ""}}, "date `` is not a YYYY-MM-DD date"},
        {Json{{"start_date", "2024-1-5"}}, "start_date `2024-1-5` is not a YYYY-MM-DD date"},
        {Json{{"start_date", "x"}, {"end_date", "y"}}, "start_date `x` is not a YYYY-MM-DD date"},
        {Json{{"end_date", "2023-02-29"}}, "end_date `2023-02-29` is not a YYYY-MM-DD date"},
        {Json{{"start_date", "2024-03-10"}, {"end_date", "2024-03-01"}},
         "start_date 2024-03-10 is after end_date 2024-03-01 (dates are YYYY-MM-DD)"},
    };
    // Four tools times eight cases make 32 calls, so a tool that words or checks its arguments
    // differently shows up, with its name in the trace.
    for (const char* tool : {"get_daily_summary", "get_sleep", "get_resting_hr", "get_hrv"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tool) + " " + core::to_compact_json(c.arguments));
            EXPECT_EQ(error(tool, c.arguments), (McpError{-32602, c.message}));
        }
    }
}

TEST_F(DayRangeToolsTest, RowObjectsCarryEveryKeyInOrder) {
    // Columns that are not set still appear, as null, while a stored 0 stays 0. The seconds are
    // worked out from the text: 00:45:00 gives 45 * 60 = 2700. Text that is no duration, such as
    // "bad", is returned as stored and its seconds are null.
    put("daily_summary", {{"day", std::string("2024-03-01")},
                          {"rhr", std::int64_t{0}},
                          {"steps", std::int64_t{8123}},
                          {"moderate_activity_time", std::string("00:45:00")},
                          {"vigorous_activity_time", std::string("bad")},
                          {"distance", 5000.0},
                          {"spo2_avg", 61.0},
                          {"description", std::string("Ünïcode")}});
    // raw_json, which put adds to the row, is not part of the answer.
    EXPECT_EQ(text("get_daily_summary"),
              R"([{"day":"2024-03-01","hr_min":null,"hr_max":null,"rhr":0,"stress_avg":null,"step_goal":null,)"
              R"("steps":8123,"moderate_activity_time":"00:45:00","moderate_activity_seconds":2700,)"
              R"("vigorous_activity_time":"bad","vigorous_activity_seconds":null,"intensity_time_goal":null,)"
              R"("intensity_time_goal_seconds":null,"floors_up":null,"floors_down":null,"floors_goal":null,)"
              R"("distance":5000.0,"calories_goal":null,"calories_total":null,"calories_bmr":null,)"
              R"("calories_active":null,"calories_consumed":null,"spo2_avg":61.0,"spo2_min":null,)"
              R"("rr_waking_avg":null,"rr_max":null,"rr_min":null,"bb_charged":null,"bb_max":null,"bb_min":null,)"
              R"("description":"Ünïcode"}])");

    // 07:32:00 gives 7 * 3600 + 32 * 60 = 27120 seconds. start lies on the date before day, and
    // both are returned as stored.
    put("sleep", {{"day", std::string("2024-03-01")},
                  {"start", std::string("2024-02-29T22:00:00Z")},
                  {"end", std::string("2024-03-01T06:00:00Z")},
                  {"total_sleep", std::string("07:32:00")},
                  {"score", std::int64_t{81}}});
    EXPECT_EQ(text("get_sleep"),
              R"([{"day":"2024-03-01","start":"2024-02-29T22:00:00Z","end":"2024-03-01T06:00:00Z",)"
              R"("total_sleep":"07:32:00","total_sleep_seconds":27120,"deep_sleep":null,"deep_sleep_seconds":null,)"
              R"("light_sleep":null,"light_sleep_seconds":null,"rem_sleep":null,"rem_sleep_seconds":null,)"
              R"("awake":null,"awake_seconds":null,"avg_spo2":null,"avg_rr":null,"avg_stress":null,"score":81,)"
              R"("qualifier":null}])");

    put("hrv", {{"day", std::string("2024-03-01")},
                {"last_night_avg", std::int64_t{48}},
                {"status", std::string("BALANCED")}});
    EXPECT_EQ(text("get_hrv"),
              R"([{"day":"2024-03-01","weekly_avg":null,"last_night_avg":48,"last_night_5min_high":null,)"
              R"("baseline_low":null,"baseline_upper":null,"status":"BALANCED"}])");

    // A whole-valued real keeps its point, and an integer stored there reads as a real.
    EXPECT_EQ(text("get_resting_hr", Json{{"date", "2024-03-01"}}),
              R"([{"day":"2024-03-01","resting_heart_rate":52.0}])");
}

TEST_F(DayRangeToolsTest, StoredValuesOfTheWrongTypeFailTheQuery) {
    // The write succeeds with a fraction in this column; it is the read that fails. The whole call
    // then fails, where a null in that one field would hide the bad value.
    put("hrv", {{"day", std::string("2024-03-01")}, {"weekly_avg", 55.5}});
    const auto failed = error("get_hrv");
    EXPECT_EQ(failed.code, -32603);
    EXPECT_TRUE(failed.message.starts_with("Database error: ")) << failed.message;

    // Dropping a table leaves user_version as it was, so the tool goes on to its query and passes
    // on SQLite's message.
    exec("DROP TABLE sleep");
    const auto missing = error("get_sleep");
    EXPECT_EQ(missing, (McpError{-32603, "Database error: no such table: sleep"}));
}

TEST_F(DayRangeToolsTest, NoDatabaseFileIsTheNoDataResultEvenForBadDates) {
    // The fixture's own server has a file from SetUp, so this needs a second one. Its folder does
    // not exist, and building the server on it is no error.
    const McpServer empty = mcp_tool_router(dir / "nothing" / "garmin.db");
    for (const char* tool : {"get_daily_summary", "get_sleep", "get_resting_hr", "get_hrv"}) {
        // The date "x" would be refused if there were a file, so this shows that the file is
        // looked for before the dates are checked. The answer is a result with isError true, not
        // an McpError.
        const auto result = handle_mcp_request(
            empty, "tools/call", Json{{"name", tool}, {"arguments", {{"date", "x"}}}}, RequestContext{"2025-06-18"});
        ASSERT_TRUE(result);
        EXPECT_EQ(
            core::to_compact_json(*result),
            R"({"content":[{"type":"text","text":"No Garmin data yet: open the app and sync first"}],"isError":true})");
    }
    // A read must not create the folder or the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
}

}  // namespace
}  // namespace kestova::mcp
