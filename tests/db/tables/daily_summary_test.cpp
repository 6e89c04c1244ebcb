/*
 * Takes daily summary rows through SQLite and back. One test writes a full DailySummaryRow with
 * upsert_daily_summary, checks the raw column values, then reads the day with query_daily_summary
 * and compares the two rows as JSON. The other writes chosen columns with upsert_row, so that it
 * can store kinds of values the typed row would not hold, and checks which of them the query
 * accepts. Both work on the store that TempStore opens for the test.
 */
#include "db/tables/daily_summary.hpp"

#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class DailySummaryTest : public TempStore {};

TEST_F(DailySummaryTest, EveryFieldLandsInItsColumnAndReadsBack) {
    // The values go by position, so a new or moved field shifts all that follow. The three {}
    // entries sit after the time texts and stand for their seconds, which the query derives on
    // reading and the table does not hold.
    DailySummaryRow day{"2024-03-01", 40,    150,  52,         30,  8000, 9000,   "00:45:00",
                        {},           "1:2", {},   "02:30:00", {},  10.0, 9.0,    12.0,
                        8.5,          2000,  2500, 1700,       800, 100,  96.0,   90.0,
                        14.5,         20.0,  9.0,  60,         95,  20,   "Good", R"({"calendarDate":"2024-03-01"})"};
    ASSERT_TRUE(upsert_daily_summary(*db, day));

    // This raw read has to come before the local variable rows below, which hides the fixture's
    // rows() from there on.
    const auto stored_rows = rows("SELECT * FROM daily_summary");
    ASSERT_FALSE(stored_rows.empty());
    const std::vector<SqlValue>& stored = stored_rows.front();
    using S = std::string;
    using I = std::int64_t;
    // SELECT * returns the columns in table order, so this pins the schema order as well as the
    // mapping. The row has 32 fields but 29 columns, as the three seconds fields are not stored.
    // Kinds count too: I{40} does not equal 40.0.
    EXPECT_EQ(stored, (std::vector<SqlValue>{S("2024-03-01"),
                                             I{40},
                                             I{150},
                                             I{52},
                                             I{30},
                                             I{8000},
                                             I{9000},
                                             S("00:45:00"),
                                             S("1:2"),
                                             S("02:30:00"),
                                             10.0,
                                             9.0,
                                             12.0,
                                             8.5,
                                             I{2000},
                                             I{2500},
                                             I{1700},
                                             I{800},
                                             I{100},
                                             96.0,
                                             90.0,
                                             14.5,
                                             20.0,
                                             9.0,
                                             I{60},
                                             I{95},
                                             I{20},
                                             S("Good"),
                                             S(R"({"calendarDate":"2024-03-01"})")}));

    auto rows = query_daily_summary(*db, {DayRange::Day{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    // Two of the three time texts give seconds: "00:45:00" is 45 * 60 = 2700 and "02:30:00" is 2 *
    // 3600 + 30 * 60 = 9000.
    DailySummaryRow expected = day;
    expected.moderate_activity_seconds = 2700;
    expected.intensity_time_goal_seconds = 9000;
    expected.raw_json = "";
    const DailySummaryRow& read = rows->front();
    core::JsonWriter read_json, expected_json;
    write_row(read_json, read);
    write_row(expected_json, expected);
    EXPECT_EQ(read_json.text(), expected_json.text());
    // "1:2" is stored and read as text but does not parse as a time, which leaves the seconds
    // empty and does not fail the query.
    EXPECT_EQ(read.vigorous_activity_seconds, std::nullopt);
}

TEST_F(DailySummaryTest, DailySummaryChecksTheKindOfEveryValue) {
    constexpr std::string_view columns[] = {"day", "rhr", "distance", "moderate_activity_time", "raw_json"};
    ASSERT_TRUE(upsert_row(*db, "daily_summary", columns,
                           std::vector<SqlValue>{std::string("2024-03-01"), std::int64_t{55}, std::int64_t{5000},
                                                 std::string("00:45:00"), std::string("{}")}));
    auto rows = query_daily_summary(*db, {DayRange::From{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().rhr, 55);
    // The integer 5000 is accepted for a real field, while the reverse, a real in an integer
    // field, is an error below.
    EXPECT_EQ(rows->front().distance, 5000.0);
    EXPECT_EQ(rows->front().moderate_activity_seconds, 2700);

    // One unreadable row fails the whole query.
    ASSERT_TRUE(
        upsert_row(*db, "daily_summary", columns,
                   std::vector<SqlValue>{std::string("2024-03-02"), 55.5, SqlValue(), SqlValue(), std::string("{}")}));
    auto failed = query_daily_summary(*db, {DayRange::All{}});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), AppError::Kind::Database);
    // The index counts from zero in the query's own result, not in the columns array above, where
    // rhr is at 1.
    EXPECT_EQ(failed.error().text(), "invalid column type real at index 3, name rhr (expected integer)");
}

}  // namespace
}  // namespace kestova::db
