#include "mcp/activity_tools.hpp"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mcp_fixture.hpp"

namespace kestova::mcp {
namespace {

class ActivityToolsTest : public test::McpFixture {
protected:
    void activity(std::string id, std::optional<std::string> start, std::optional<std::string> sport = "running") {
        db::ActivityRow a;
        a.activity_id = std::move(id);
        a.start_time = std::move(start);
        a.sport = std::move(sport);
        a.raw_json = "{}";
        ASSERT_TRUE(db::upsert_activity(*writer, a));
    }

    void lap(std::string_view id, std::int64_t number, std::string elapsed) {
        exec(
            fmt::format("INSERT INTO activity_laps (activity_id, lap, elapsed_time, distance, raw_json) "
                        "VALUES ('{}', {}, '{}', 1000, '{{}}')",
                        id, number, elapsed));
    }

    std::vector<std::string> ids(const Json& arguments) {
        std::vector<std::string> out;
        for (const Json& row : rows("list_activities", arguments))
            out.push_back(row.at("activity_id"));
        return out;
    }
};

using Ids = std::vector<std::string>;

TEST_F(ActivityToolsTest, ListFiltersByDaysSportAndLimit) {
    for (int i = 1; i <= 30; ++i)
        activity(fmt::format("a{:02}", i), fmt::format("2024-03-{:02}T07:00:00Z", i));
    activity("b", "2024-03-05T07:00:00Z", "cycling");
    activity("e", "2024-03-06T07:00:00Z", "");
    activity("undated", std::nullopt);

    EXPECT_EQ(ids(Json::object()).size(), 20u);
    EXPECT_EQ(ids(Json::object()).front(), "a30");
    EXPECT_EQ(ids(Json{{"limit", 1000}}).size(), 33u);
    EXPECT_EQ(ids(Json{{"limit", 1000}}).back(), "undated");
    const struct {
        Json arguments;
        Ids ids;
    } cases[] = {
        {Json{{"start_date", "2024-03-29"}}, {"a30", "a29"}},
        {Json{{"end_date", "2024-03-02"}}, {"a02", "a01"}},
        {Json{{"start_date", "2024-03-05"}, {"end_date", "2024-03-05"}}, {"a05", "b"}},
        {Json{{"sport", "cycling"}}, {"b"}},
        {Json{{"sport", ""}}, {"e"}},
        {Json{{"sport", "Running"}}, {}},
        {Json{{"date", "2024-03-30"}, {"limit", 2}}, {"a30", "a29"}},
        {Json{{"limit", 1}, {"sport", nullptr}}, {"a30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::to_compact_json(c.arguments));
        EXPECT_EQ(ids(c.arguments), c.ids);
    }
    for (int i = 31; i <= 160; ++i)
        activity(fmt::format("z{:03}", i), fmt::format("2025-01-01T{:02}:{:02}:00Z", i / 60, i % 60));
    EXPECT_EQ(ids(Json{{"limit", 1000}}).size(), 100u);
}

TEST_F(ActivityToolsTest, SummariesHoldTwelveKeys) {
    db::ActivityRow a;
    a.activity_id = "123";
    a.name = "Morning run";
    a.sport = "running";
    a.start_time = "2024-03-01T07:00:00Z";
    a.elapsed_time = "00:30:00";
    a.distance = 5000.0;
    a.max_speed = std::numeric_limits<double>::infinity();
    a.avg_speed = 2.75;
    a.calories = 300;
    a.raw_json = "{}";
    ASSERT_TRUE(db::upsert_activity(*writer, a));
    EXPECT_EQ(text("list_activities"),
              R"([{"activity_id":"123","name":"Morning run","sport":"running","sub_sport":null,)"
              R"("start_time":"2024-03-01T07:00:00Z","stop_time":null,"elapsed_time":"00:30:00","distance":5000.0,)"
              R"("calories":300,"avg_hr":null,"max_hr":null,"avg_speed":2.75}])");
}

TEST_F(ActivityToolsTest, ListRefusesBadArguments) {
    const struct {
        Json arguments;
        const char* message;
    } cases[] = {
        {Json{{"limit", 0}}, "limit must be at least 1"},
        {Json{{"limit", -5}}, "limit must be at least 1"},
        {Json{{"limit", nullptr}}, "failed to deserialize parameters: invalid type: null, expected i64"},
        {Json::parse(R"({"limit":20.0})"),
         "failed to deserialize parameters: invalid type: floating point `20.0`, expected i64"},
        {Json::parse(R"({"limit":2e1})"),
         "failed to deserialize parameters: invalid type: floating point `20.0`, expected i64"},
        {Json{{"limit", "20"}}, "failed to deserialize parameters: invalid type: string \"20\", expected i64"},
        {Json::parse(R"({"limit":9223372036854775808})"),
         "failed to deserialize parameters: invalid value: integer `9223372036854775808`, expected i64"},
        {Json{{"sport", 1}}, "failed to deserialize parameters: invalid type: integer `1`, expected a string"},
        {Json{{"start_date", "2024-03-10"}, {"end_date", "2024-03-01"}},
         "start_date 2024-03-10 is after end_date 2024-03-01 (dates are YYYY-MM-DD)"},
        {Json{{"end_date", "03/01/2024"}}, "end_date `03/01/2024` is not a YYYY-MM-DD date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::to_compact_json(c.arguments));
        EXPECT_EQ(error("list_activities", c.arguments), (McpError{-32602, c.message}));
    }
    // The largest limit is only capped.
    EXPECT_EQ(text("list_activities", Json{{"limit", std::numeric_limits<std::int64_t>::max()}}), "[]");
}

TEST_F(ActivityToolsTest, GetActivityWithAndWithoutLaps) {
    db::ActivityRow a;
    a.activity_id = "77";
    a.laps = 2;
    a.elapsed_time = "01:02:03";
    a.moving_time = "1:2";
    a.hrz_1_time = "00:10:00";
    a.hrz_3_time = "x";
    a.raw_json = "{}";
    ASSERT_TRUE(db::upsert_activity(*writer, a));
    lap("77", 1, "00:05:00");
    lap("77", 0, "00:04:00");

    const Json full = rows("get_activity", Json{{"activity_id", "77"}});
    ASSERT_EQ(full.size(), 40u);
    auto key = full.begin();
    std::advance(key, 4);
    EXPECT_EQ(key.key(), "laps");
    ASSERT_EQ(full.at("laps").size(), 2u);
    EXPECT_EQ(core::to_compact_json(full.at("laps").at(0)),
              R"({"activity_id":"77","lap":0,"start_time":null,"stop_time":null,"elapsed_time":"00:04:00",)"
              R"("elapsed_seconds":240,"moving_time":null,"moving_seconds":null,"distance":1000.0,"calories":null,)"
              R"("avg_hr":null,"max_hr":null,"avg_cadence":null,"max_cadence":null,"avg_speed":null,)"
              R"("max_speed":null,"ascent":null,"descent":null})");
    EXPECT_EQ(full.at("laps").at(1).at("lap"), 1);
    EXPECT_EQ(full.at("elapsed_seconds"), 3723);
    EXPECT_EQ(full.at("moving_seconds"), nullptr);
    EXPECT_EQ(core::to_compact_json(full.at("hrz_seconds")), "[600,null,null,null,null]");
    EXPECT_EQ((std::prev(full.end())).key(), "hrz_seconds");

    const Json bare = rows("get_activity", Json{{"activity_id", "77"}, {"include_laps", false}});
    EXPECT_EQ(bare.at("laps"), 2);
    EXPECT_EQ(bare.size(), 40u);

    activity("88", "2024-01-01T00:00:00Z");
    EXPECT_EQ(rows("get_activity", Json{{"activity_id", "88"}}).at("laps"), Json::array());
    EXPECT_EQ(rows("get_activity", Json{{"activity_id", "88"}, {"include_laps", false}}).at("laps"), nullptr);
}

TEST_F(ActivityToolsTest, GetActivityRefusesBadArguments) {
    const struct {
        Json arguments;
        const char* message;
    } cases[] = {
        {Json::object(), "failed to deserialize parameters: missing field `activity_id`"},
        {Json{{"activity_id", 123}},
         "failed to deserialize parameters: invalid type: integer `123`, expected a string"},
        {Json{{"activity_id", nullptr}}, "failed to deserialize parameters: invalid type: null, expected a string"},
        {Json{{"activity_id", "1"}, {"include_laps", nullptr}},
         "failed to deserialize parameters: invalid type: null, expected a boolean"},
        {Json{{"activity_id", ""}}, "activity_id is required"},
        {Json{{"activity_id", "   "}}, "activity_id is required"},
        {Json{{"activity_id", "\t\u3000\u00a0"}}, "activity_id is required"},
        {Json{{"activity_id", " 123"}}, "Activity not found:  123"},
        {Json{{"activity_id", "999"}}, "Activity not found: 999"},
    };
    activity("123", "2024-01-01T00:00:00Z");
    for (const auto& c : cases) {
        SCOPED_TRACE(core::to_compact_json(c.arguments));
        EXPECT_EQ(error("get_activity", c.arguments), (McpError{-32602, c.message}));
    }
    EXPECT_EQ(rows("get_activity", Json{{"activity_id", "123"}}).at("activity_id"), "123");
}

TEST_F(ActivityToolsTest, UnreadableLapsFailTheCall) {
    activity("5", "2024-01-01T00:00:00Z");
    // SQLite keeps text it cannot convert even in a numeric column, so the failure only shows when
    // the lap is read.
    exec("INSERT INTO activity_laps (activity_id, lap, calories, raw_json) VALUES ('5', 0, 'many', '{}')");
    const auto failed = error("get_activity", Json{{"activity_id", "5"}});
    EXPECT_EQ(failed.code, -32603);
    EXPECT_TRUE(failed.message.starts_with("Database error: ")) << failed.message;
    // Without laps, the unreadable value does not get in the way.
    EXPECT_TRUE(rows("get_activity", Json{{"activity_id", "5"}, {"include_laps", false}}).is_object());
}

TEST_F(ActivityToolsTest, NoDatabaseIsNoDataBeforeTheArgumentChecks) {
    const McpServer empty = mcp_tool_router(dir / "none.db");
    for (const auto& [tool, arguments] :
         {std::pair{"list_activities", Json{{"limit", 0}}}, std::pair{"get_activity", Json{{"activity_id", ""}}}}) {
        const auto result = handle_mcp_request(empty, "tools/call", Json{{"name", tool}, {"arguments", arguments}},
                                               RequestContext{"2025-06-18"});
        ASSERT_TRUE(result);
        EXPECT_EQ(result->at("isError"), true);
    }
}

}  // namespace
}  // namespace kestova::mcp
