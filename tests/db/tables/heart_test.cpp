/*
 * Reads resting heart rate joined with HRV, both at the level of a single statement row and
 * through query_heart. The first test hands read_heart_row a hand-written join to show that it
 * finds columns by name, the second fills both tables and checks which days a range returns, and
 * the last turns rows into JSON without a store.
 */
#include "db/tables/heart.hpp"

#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/tables/sleep.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class HeartTest : public TempStore {};

TEST_F(HeartTest, ReadersGoByColumnNameNotPosition) {
    ASSERT_TRUE(
        db->execute("INSERT INTO resting_hr VALUES ('2024-03-01', 48, '{}');"
                    "INSERT INTO hrv (day, last_night_avg, status, raw_json) VALUES "
                    "('2024-03-01', 61, 'BALANCED', '{}')"));
    // The columns come in the reverse of the HeartRow order, and the two HRV columns carry the
    // aliases the reader looks for. A reader that went by position would put the status into the
    // day.
    auto statement = db->prepare(
        "SELECT h.status AS hrv_status, h.last_night_avg AS hrv_last_night_avg, r.resting_heart_rate, r.day "
        "FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day");
    // value_or(false) makes a failed step and an empty result both fail here, so row() is used
    // only when there is a row.
    ASSERT_TRUE(statement && statement->step().value_or(false));
    auto heart = read_heart_row(statement->row());
    ASSERT_TRUE(heart) << heart.error().message();
    EXPECT_EQ(heart->day, "2024-03-01");
    EXPECT_EQ(heart->resting_heart_rate, 48.0);
    EXPECT_EQ(heart->hrv_last_night_avg, 61);
    EXPECT_EQ(heart->hrv_status, "BALANCED");

    auto missing = db->prepare("SELECT day FROM resting_hr");
    ASSERT_TRUE(missing && missing->step().value_or(false));
    // A column absent from the result is an error, unlike a NULL value, which reads as an empty
    // optional.
    EXPECT_FALSE(read_heart_row(missing->row()));
    EXPECT_FALSE(read_sleep_row(missing->row()));
}

TEST_F(HeartTest, HeartDaysComeFromRestingHrWithThatNightsHrv) {
    // 2024-03-04 has HRV but no resting_hr row, and 2024-03-05 lies past the range, so neither
    // comes back. 2024-03-03 has a row with a NULL rate and does.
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

    // With the same day at both ends the range still holds that day, so both ends are inclusive.
    auto one = query_heart(*db, {DayRange::Between{year(2024) / 3 / 2, year(2024) / 3 / 2}});
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_EQ(one->front().day, "2024-03-02");
}

TEST(HeartJson, HeartRowsInTheirOrderWithNulls) {
    const std::vector<HeartRow> rows = {{"2024-03-02", 48.0, 61, "BALANCED"}, {"2024-03-01", std::nullopt, {}, {}}};
    // A whole real keeps its decimal, 48.0, while the integer 61 has none, and empty fields are
    // written as null, not left out.
    EXPECT_EQ(rows_to_json(rows),
              R"([{"day":"2024-03-02","resting_heart_rate":48.0,"hrv_last_night_avg":61,"hrv_status":"BALANCED"},)"
              R"({"day":"2024-03-01","resting_heart_rate":null,"hrv_last_night_avg":null,"hrv_status":null}])");
    EXPECT_EQ(rows_to_json(std::vector<HeartRow>{}), "[]");
}

}  // namespace
}  // namespace kestova::db
