/*
 * Feeds rows into the store that the TempStore fixture provides, through upsert_row or plain SQL,
 * and checks what the typed queries give back: newest day first, NULL as an empty optional,
 * duration text also turned into seconds. The row readers are driven directly too, with hand-made
 * statements, because they must find columns by name. A query gives either its whole list of rows
 * or one error, so the result is asserted before it is indexed.
 */
#include "db/queries.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "db/writes.hpp"
#include "temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class QueriesTest : public TempStore {};

TEST_F(QueriesTest, SleepRowsNewestFirstWithSeconds) {
    constexpr std::string_view columns[] = {"day", "start", "end", "total_sleep", "deep_sleep", "score", "raw_json"};
    // Values pair with columns by position, so both lists need the same length and order.
    ASSERT_TRUE(upsert_row(
        *db, "sleep", columns,
        std::vector<SqlValue>{std::string("2024-03-01"), std::string("s"), std::string("e"), std::string("07:30:00"),
                              std::string(""), std::int64_t{81}, std::string("{}")}));
    // SqlValue() is NULL. The later day goes in second, so a query that kept insertion order would
    // fail the checks below.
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
    // 07:30:00 is 7 * 3600 + 30 * 60 = 27000 seconds.
    EXPECT_EQ(older.total_sleep_seconds, 27000);
    // Empty text stays text, distinct from NULL, but it has no seconds; a parse that gave 0 would
    // be caught here.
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
    // The range starts on the row's own day, so From must include its first day.
    auto rows = query_daily_summary(*db, {DayRange::From{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().rhr, 55);
    // Bound as the integer 5000 and read as a real; the opposite case, a real where an integer is
    // expected, is the failure below.
    EXPECT_EQ(rows->front().distance, 5000.0);
    EXPECT_EQ(rows->front().moderate_activity_seconds, 2700);

    // One unreadable row fails the whole query.
    ASSERT_TRUE(
        upsert_row(*db, "daily_summary", columns,
                   std::vector<SqlValue>{std::string("2024-03-02"), 55.5, SqlValue(), SqlValue(), std::string("{}")}));
    auto failed = query_daily_summary(*db, {DayRange::All{}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::Database);
    // rhr has index 1 in the columns array above, so the 3 follows the query's own column order:
    // reordering its select list changes this text.
    EXPECT_EQ(failed.error().text(), "invalid column type real at index 3, name rhr (expected integer)");
}

TEST_F(QueriesTest, ReadersGoByColumnNameNotPosition) {
    ASSERT_TRUE(
        db->execute("INSERT INTO resting_hr VALUES ('2024-03-01', 48, '{}');"
                    "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES "
                    "('2024-03-01', 61, 'BALANCED', '{}')"));
    // The select list runs in exactly the reverse order of the HeartRow fields, so a reader going
    // by position would put the status into day.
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
    // An absent column is an error. Leaving the field empty instead would make it look like a
    // stored NULL.
    EXPECT_FALSE(read_heart_row(missing->row()));
    EXPECT_FALSE(read_sleep_row(missing->row()));
}

TEST_F(QueriesTest, HeartDaysComeFromRestingHrWithThatNightsHrv) {
    ASSERT_TRUE(
        db->execute("INSERT INTO resting_hr VALUES ('2024-03-01', 50, '{}'), ('2024-03-02', 48.5, '{}'), "
                    "('2024-03-03', NULL, '{}'), ('2024-03-05', 47, '{}');"
                    "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES "
                    "('2024-03-02', 61, 'BALANCED', '{}'), ('2024-03-04', 70, 'LOW', '{}')"));
    // March 3 has a NULL heart rate and still appears, March 4 has only an hrv row and does not,
    // and March 5 is out of range.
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

    // The same day at both ends still finds its row, so both ends are included.
    auto one = query_heart(*db, {DayRange::Between{year(2024) / 3 / 2, year(2024) / 3 / 2}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().day, "2024-03-02");
}

}  // namespace
}  // namespace kestova::db
