#include "db/queries.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/writes.hpp"
#include "temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class QueriesTest : public TempStore {
protected:
    void add_activity(std::string id, std::optional<std::string> start_time, std::optional<std::string> sport = {}) {
        ActivityRecord a;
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

TEST_F(QueriesTest, ActivityLimitIsCheckedAndCapped) {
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

TEST_F(QueriesTest, ActivitiesFollowTheRangeAndTheSport) {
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

TEST_F(QueriesTest, EqualStartTimesOrderByActivityIdText) {
    add_activity("9", "2024-03-01T07:00:00Z");
    add_activity("10", "2024-03-01T07:00:00Z");
    add_activity("8", "2024-03-01T06:00:00Z");
    EXPECT_EQ(activity_ids({DayRange::All{}}, std::nullopt, 20), (Ids{"10", "9", "8"}));
}

TEST_F(QueriesTest, ActivityRowsCarryTheirSeconds) {
    ActivityRecord a;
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

TEST_F(QueriesTest, SleepRowsNewestFirstWithSeconds) {
    constexpr std::string_view columns[] = {"day", "start", "end", "total_sleep", "deep_sleep", "score", "raw_json"};
    ASSERT_TRUE(upsert_row(
        *db, "sleep", columns,
        std::vector<SqlValue>{std::string("2024-03-01"), std::string("s"), std::string("e"), std::string("07:30:00"),
                              std::string(""), std::int64_t{81}, std::string("{}")}));
    ASSERT_TRUE(upsert_row(*db, "sleep", columns,
                           std::vector<SqlValue>{std::string("2024-03-02"), SqlValue(), SqlValue(), SqlValue(),
                                                 SqlValue(), SqlValue(), std::string("{}")}));
    auto rows = query_sleep(*db, {DayRange::All{}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].day, "2024-03-02");
    EXPECT_EQ((*rows)[0].total_sleep_seconds, std::nullopt);
    const auto& older = (*rows)[1];
    EXPECT_EQ(older.end, "e");
    EXPECT_EQ(older.total_sleep_seconds, 27000);
    EXPECT_EQ(older.deep_sleep, "");
    EXPECT_EQ(older.deep_sleep_seconds, std::nullopt);
    EXPECT_EQ(older.score, 81);

    EXPECT_TRUE(query_sleep(*db, {DayRange::Day{year(2023) / 1 / 1}}).value().empty());
}

TEST_F(QueriesTest, DailySummaryChecksTheKindOfEveryValue) {
    constexpr std::string_view columns[] = {"day", "rhr", "distance", "moderate_activity_time", "raw_json"};
    ASSERT_TRUE(upsert_row(*db, "daily_summary", columns,
                           std::vector<SqlValue>{std::string("2024-03-01"), std::int64_t{55}, std::int64_t{5000},
                                                 std::string("00:45:00"), std::string("{}")}));
    auto rows = query_daily_summary(*db, {DayRange::From{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().rhr, 55);
    EXPECT_EQ(rows->front().distance, 5000.0);
    EXPECT_EQ(rows->front().moderate_activity_seconds, 2700);

    // One unreadable row fails the whole query.
    ASSERT_TRUE(
        upsert_row(*db, "daily_summary", columns,
                   std::vector<SqlValue>{std::string("2024-03-02"), 55.5, SqlValue(), SqlValue(), std::string("{}")}));
    auto failed = query_daily_summary(*db, {DayRange::All{}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::Database);
    EXPECT_EQ(failed.error().text(), "invalid column type real at index 3, name rhr (expected integer)");
}

TEST_F(QueriesTest, ReadersGoByColumnNameNotPosition) {
    ASSERT_TRUE(
        db->execute("INSERT INTO resting_hr VALUES ('2024-03-01', 48, '{}');"
                    "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES "
                    "('2024-03-01', 61, 'BALANCED', '{}')"));
    auto statement = db->prepare(
        "SELECT h.status AS hrv_status, h.last_night_avg AS hrv_last_night_avg, r.resting_heart_rate, r.day "
        "FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day");
    ASSERT_TRUE(statement && statement->step().value_or(false));
    auto heart = read_heart_row(statement->row());
    ASSERT_TRUE(heart) << heart.error().message();
    EXPECT_EQ(heart->day, "2024-03-01");
    EXPECT_EQ(heart->resting_heart_rate, 48.0);
    EXPECT_EQ(heart->hrv_last_night_avg, 61);
    EXPECT_EQ(heart->hrv_status, "BALANCED");

    auto missing = db->prepare("SELECT day FROM resting_hr");
    ASSERT_TRUE(missing && missing->step().value_or(false));
    EXPECT_FALSE(read_heart_row(missing->row()));
    EXPECT_FALSE(read_sleep_row(missing->row()));
}

TEST_F(QueriesTest, HeartDaysComeFromRestingHrWithThatNightsHrv) {
    ASSERT_TRUE(
        db->execute("INSERT INTO resting_hr VALUES ('2024-03-01', 50, '{}'), ('2024-03-02', 48.5, '{}'), "
                    "('2024-03-03', NULL, '{}'), ('2024-03-05', 47, '{}');"
                    "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES "
                    "('2024-03-02', 61, 'BALANCED', '{}'), ('2024-03-04', 70, 'LOW', '{}')"));
    auto rows = query_heart(*db, {DayRange::Between{year(2024) / 3 / 1, year(2024) / 3 / 4}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].day, "2024-03-03");
    EXPECT_EQ((*rows)[0].resting_heart_rate, std::nullopt);
    EXPECT_EQ((*rows)[0].hrv_status, std::nullopt);
    EXPECT_EQ((*rows)[1].day, "2024-03-02");
    EXPECT_EQ((*rows)[1].resting_heart_rate, 48.5);
    EXPECT_EQ((*rows)[1].hrv_last_night_avg, 61);
    EXPECT_EQ((*rows)[1].hrv_status, "BALANCED");
    EXPECT_EQ((*rows)[2].day, "2024-03-01");
    EXPECT_EQ((*rows)[2].hrv_last_night_avg, std::nullopt);

    auto one = query_heart(*db, {DayRange::Between{year(2024) / 3 / 2, year(2024) / 3 / 2}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().day, "2024-03-02");
}

TEST_F(QueriesTest, BrokenTextFailsTheQuery) {
    ASSERT_TRUE(
        db->execute("INSERT INTO activities (activity_id, name, start_time, raw_json) "
                    "VALUES ('1', CAST(x'C3' AS TEXT), '2024-03-01T07:00:00Z', '{}')"));
    auto rows = query_activities(*db, {DayRange::All{}}, std::nullopt, 10);
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace kestova::db
