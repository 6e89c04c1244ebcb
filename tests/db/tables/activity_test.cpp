#include "db/tables/activity.hpp"

#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class ActivityTest : public TempStore {
protected:
    void add_activity(std::string id, std::optional<std::string> start_time, std::optional<std::string> sport = {}) {
        ActivityRow a;
        a.activity_id = std::move(id);
        a.start_time = std::move(start_time);
        a.sport = std::move(sport);
        a.raw_json = "{}";
        ASSERT_TRUE(upsert_activity(*db, a));
    }

    std::vector<std::string> activity_ids(const DayRange& range, const std::optional<std::string>& sport,
                                          std::uint32_t limit) {
        auto rows = query_activities(*db, range, sport, limit);
        EXPECT_TRUE(rows) << rows.error().message();
        std::vector<std::string> ids;
        for (const auto& row : rows.value_or(std::vector<ActivityRow>{}))
            ids.push_back(row.activity_id);
        return ids;
    }
};

using Ids = std::vector<std::string>;

TEST_F(ActivityTest, ActivityLimitIsCheckedAndCapped) {
    auto zero = query_activities(*db, {DayRange::All{}}, std::nullopt, 0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().message(), "Invalid input: limit must be at least 1");

    // 150 activities, one a day from 2024-01-01 on: the newest 100 come back, newest first.
    for (int i = 0; i < 150; ++i) {
        const sys_days day = sys_days(year(2024) / 1 / 1) + days(i);
        add_activity(fmt::format("a{:03}", i), format_day(year_month_day(day)) + "T08:00:00Z");
    }
    for (const std::uint32_t limit : {100u, 1000u}) {
        const auto ids = activity_ids({DayRange::All{}}, std::nullopt, limit);
        ASSERT_EQ(ids.size(), 100u);
        EXPECT_EQ(ids.front(), "a149");
        EXPECT_EQ(ids.back(), "a050");
    }
    EXPECT_EQ(activity_ids({DayRange::All{}}, std::nullopt, 3), (Ids{"a149", "a148", "a147"}));
}

TEST_F(ActivityTest, ActivitiesFollowTheRangeAndTheSport) {
    add_activity("1", "2024-03-01T07:00:00Z", "RUNNING");
    add_activity("2", "2024-03-02T07:00:00Z", "CYCLING");
    add_activity("3", "2024-03-03T07:00:00Z", "RUNNING");
    add_activity("undated", std::nullopt, "RUNNING");
    const Date mar1 = year(2024) / 3 / 1;
    const Date mar2 = year(2024) / 3 / 2;
    const Date mar3 = year(2024) / 3 / 3;
    const std::optional<std::string> running = "RUNNING";
    struct Case {
        DayRange range;
        std::optional<std::string> sport;
        Ids expected;
    };
    const Case cases[] = {
        {{DayRange::All{}}, std::nullopt, {"3", "2", "1", "undated"}},  // NULL start_time sorts last
        {{DayRange::All{}}, running, {"3", "1", "undated"}},
        {{DayRange::All{}}, std::string("running"), {}},  // exact, case-sensitive
        {{DayRange::Day{mar2}}, std::nullopt, {"2"}},
        {{DayRange::Day{mar2}}, running, {}},
        {{DayRange::Between{mar1, mar2}}, std::nullopt, {"2", "1"}},
        {{DayRange::Between{mar1, mar3}}, running, {"3", "1"}},
        {{DayRange::Between{mar3, mar1}}, std::nullopt, {}},
        {{DayRange::From{mar2}}, running, {"3"}},
        {{DayRange::Until{mar2}}, running, {"1"}},
    };
    for (const auto& [range, sport, expected] : cases) {
        EXPECT_EQ(activity_ids(range, sport, 20), expected) << sport.value_or("<any sport>");
    }
}

TEST_F(ActivityTest, EqualStartTimesOrderByActivityIdText) {
    add_activity("9", "2024-03-01T07:00:00Z");
    add_activity("10", "2024-03-01T07:00:00Z");
    add_activity("8", "2024-03-01T06:00:00Z");
    EXPECT_EQ(activity_ids({DayRange::All{}}, std::nullopt, 20), (Ids{"10", "9", "8"}));
}

TEST_F(ActivityTest, ActivityRowsCarryTheirSeconds) {
    ActivityRow a;
    a.activity_id = "1";
    a.start_time = "2024-03-01T07:00:00Z";
    a.elapsed_time = "01:02:03";
    a.moving_time = "not a duration";
    a.hrz_1_time = "00:10:00";
    a.hrz_3_time = "0:0:30";
    a.hrz_5_time = "";
    a.distance = 5000.5;
    a.laps = 4;
    a.raw_json = "{}";
    ASSERT_TRUE(upsert_activity(*db, a));

    auto rows = query_activities(*db, {DayRange::Day{year(2024) / 3 / 1}}, std::nullopt, 1);
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    const auto& row = rows->front();
    EXPECT_EQ(row.elapsed_time, "01:02:03");
    EXPECT_EQ(row.elapsed_seconds, 3723);
    EXPECT_EQ(row.moving_time, "not a duration");
    EXPECT_EQ(row.moving_seconds, std::nullopt);
    EXPECT_EQ(row.hrz_seconds,
              (std::array<std::optional<std::int64_t>, 5>{600, std::nullopt, 30, std::nullopt, std::nullopt}));
    EXPECT_EQ(row.hrz_5_time, "");
    EXPECT_EQ(row.distance, 5000.5);
    EXPECT_EQ(row.laps, 4);
    EXPECT_EQ(row.name, std::nullopt);
}

TEST_F(ActivityTest, BrokenTextFailsTheQuery) {
    ASSERT_TRUE(
        db->execute("INSERT INTO activities (activity_id, name, start_time, raw_json) "
                    "VALUES ('1', CAST(x'C3' AS TEXT), '2024-03-01T07:00:00Z', '{}')"));
    auto rows = query_activities(*db, {DayRange::All{}}, std::nullopt, 10);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), AppError::Kind::Database);
}

ActivityRow full_activity() {
    ActivityRow a;
    a.activity_id = "12345";
    a.name = "Morning Run";
    a.description = "easy";
    a.type = "running";
    a.laps = 3;
    a.sport = "RUNNING";
    a.sub_sport = "GENERIC";
    a.training_load = 80.5;
    a.training_effect = 3.1;
    a.anaerobic_training_effect = 1.2;
    a.start_time = "2024-03-01T06:00:00Z";
    a.stop_time = "2024-03-01T07:00:00Z";
    a.elapsed_time = "01:00:00";
    a.moving_time = "00:58:00";
    a.distance = 10000.0;
    a.calories = 700;
    a.avg_hr = 150;
    a.max_hr = 175;
    a.avg_rr = 30.5;
    a.max_rr = 40.5;
    a.avg_cadence = 170;
    a.max_cadence = 190;
    a.avg_speed = 2.8;
    a.max_speed = 4.1;
    a.ascent = 120.0;
    a.descent = 119.0;
    a.max_temperature = 21.0;
    a.min_temperature = 12.0;
    a.start_lat = 52.1;
    a.start_long = 4.3;
    a.stop_lat = 52.2;
    a.stop_long = 4.4;
    a.hrz_1_time = "00:01:00";
    a.hrz_2_time = "00:02:00";
    a.hrz_3_time = "00:03:00";
    a.hrz_4_time = "00:04:00";
    a.hrz_5_time = "00:05:00";
    a.raw_json = "{\"activityId\":12345}";
    return a;
}

TEST_F(ActivityTest, ActivityFieldsLandInTheirColumns) {
    ASSERT_TRUE(upsert_activity(*db, full_activity()));
    using S = std::string;
    using I = std::int64_t;
    const std::vector<SqlValue> expected{S("12345"),
                                         S("Morning Run"),
                                         S("easy"),
                                         S("running"),
                                         I{3},
                                         S("RUNNING"),
                                         S("GENERIC"),
                                         80.5,
                                         3.1,
                                         1.2,
                                         S("2024-03-01T06:00:00Z"),
                                         S("2024-03-01T07:00:00Z"),
                                         S("01:00:00"),
                                         S("00:58:00"),
                                         10000.0,
                                         I{700},
                                         I{150},
                                         I{175},
                                         30.5,
                                         40.5,
                                         I{170},
                                         I{190},
                                         2.8,
                                         4.1,
                                         120.0,
                                         119.0,
                                         21.0,
                                         12.0,
                                         52.1,
                                         4.3,
                                         52.2,
                                         4.4,
                                         S("00:01:00"),
                                         S("00:02:00"),
                                         S("00:03:00"),
                                         S("00:04:00"),
                                         S("00:05:00"),
                                         S("{\"activityId\":12345}")};
    EXPECT_EQ(rows("SELECT * FROM activities"), std::vector<std::vector<SqlValue>>{expected});
}

TEST_F(ActivityTest, UpdatingAnActivityKeepsItsLaps) {
    ASSERT_TRUE(upsert_activity(*db, full_activity()));
    ASSERT_TRUE(
        db->execute("INSERT INTO activity_laps (activity_id, lap, raw_json) VALUES ('12345', 0, '{}'), "
                    "('12345', 1, '{}')"));
    ActivityRow renamed;
    renamed.activity_id = "12345";
    renamed.name = "Renamed";
    renamed.raw_json = "{}";
    ASSERT_TRUE(upsert_activity(*db, renamed));
    EXPECT_EQ(rows("SELECT name, sport FROM activities"),
              (std::vector<std::vector<SqlValue>>{{std::string("Renamed"), SqlValue()}}));
    EXPECT_EQ(rows("SELECT count(*) FROM activity_laps"), (std::vector<std::vector<SqlValue>>{{std::int64_t{2}}}));

    // Deleting the activity takes its laps along.
    ASSERT_TRUE(db->execute("DELETE FROM activities"));
    EXPECT_EQ(rows("SELECT count(*) FROM activity_laps"), (std::vector<std::vector<SqlValue>>{{std::int64_t{0}}}));
}

TEST(ActivityJson, AnActivityHasFortyKeysWithItsSecondsAndZonesLast) {
    ActivityRow row;
    row.activity_id = "77";
    row.laps = 3;
    row.distance = 5.0;
    row.elapsed_time = "01:02:03";
    row.elapsed_seconds = 3723;
    row.moving_time = "bad";
    row.avg_speed = std::numeric_limits<double>::infinity();
    row.max_speed = std::numeric_limits<double>::quiet_NaN();
    row.hrz_2_time = "00:10:00";
    row.hrz_seconds = {std::nullopt, 600, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(
        rows_to_json(std::vector<ActivityRow>{row}),
        R"([{"activity_id":"77","name":null,"description":null,"type":null,"laps":3,"sport":null,"sub_sport":null,)"
        R"("training_load":null,"training_effect":null,"anaerobic_training_effect":null,"start_time":null,)"
        R"("stop_time":null,"elapsed_time":"01:02:03","elapsed_seconds":3723,"moving_time":"bad",)"
        R"("moving_seconds":null,"distance":5.0,"calories":null,"avg_hr":null,"max_hr":null,"avg_rr":null,)"
        R"("max_rr":null,"avg_cadence":null,"max_cadence":null,"avg_speed":null,"max_speed":null,"ascent":null,)"
        R"("descent":null,"max_temperature":null,"min_temperature":null,"start_lat":null,"start_long":null,)"
        R"("stop_lat":null,"stop_long":null,"hrz_1_time":null,"hrz_2_time":"00:10:00","hrz_3_time":null,)"
        R"("hrz_4_time":null,"hrz_5_time":null,"hrz_seconds":[null,600,null,null,null]}])");
}

TEST_F(ActivityTest, LookupsByIdAndTheNewestStart) {
    EXPECT_EQ(has_activity(*db, "1").value(), false);
    EXPECT_EQ(newest_activity_start(*db).value(), std::nullopt);
    EXPECT_EQ(query_activity(*db, "1").value(), std::nullopt);

    add_activity("1", "2024-03-01 07:00:00", "running");
    add_activity("2", "2024-03-02 07:00:00");
    add_activity("3", std::nullopt);
    EXPECT_EQ(has_activity(*db, "1").value(), true);
    EXPECT_EQ(has_activity(*db, " 1").value(), false);
    EXPECT_EQ(newest_activity_start(*db).value(), "2024-03-02 07:00:00");
    const auto one = query_activity(*db, "1");
    ASSERT_TRUE(one && *one) << (one ? "no row" : one.error().message());
    EXPECT_EQ((*one)->sport, "running");
    EXPECT_EQ((*one)->raw_json, "");  // never read back

    // A start that is not text counts as none.
    ASSERT_TRUE(db->execute("UPDATE activities SET start_time = x'32' WHERE activity_id = '3'"));
    EXPECT_EQ(newest_activity_start(*db).value(), std::nullopt);
}

TEST(ActivityJson, LapsTakeThePlaceOfTheStoredCount) {
    ActivityRow row;
    row.activity_id = "5";
    row.laps = 2;
    core::JsonWriter out;
    write_row(out, row, [](core::JsonWriter& laps) { laps.value(core::Json::array({1, 2})); });
    EXPECT_TRUE(out.text().starts_with(R"({"activity_id":"5","name":null,"description":null,"type":null,"laps":[1,2],)"
                                       R"("sport":null,)"))
        << out.text();
    core::JsonWriter plain;
    write_row(plain, row, {});
    EXPECT_NE(plain.text().find(R"("laps":2,)"), std::string::npos) << plain.text();
}

}  // namespace
}  // namespace kestova::db
