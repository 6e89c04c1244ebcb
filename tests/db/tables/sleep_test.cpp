/*
 * Takes sleep rows through SQLite and back. One test writes a full SleepRow with upsert_sleep,
 * compares the raw columns in table order, then reads the night with query_sleep, which adds
 * seconds worked out from the duration texts. The other writes a partly filled and a nearly empty
 * night with upsert_row and checks order, nulls and an empty range.
 */
#include "db/tables/sleep.hpp"

#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class SleepTest : public TempStore {};

TEST_F(SleepTest, EveryFieldLandsInItsColumnAndReadsBack) {
    // Values go by position. Each duration text is followed by {} for its seconds, which are left
    // empty because they are derived on reading.
    SleepRow night{"2024-03-01",
                   "2024-02-29 22:40:00",
                   "2024-03-01 06:12:00",
                   "07:32:00",
                   {},
                   "01:10:00",
                   {},
                   "04:00:00",
                   {},
                   "02:00:00",
                   {},
                   "00:22:00",
                   {},
                   95.5,
                   13.0,
                   18.5,
                   81,
                   "GOOD",
                   "{}"};
    ASSERT_TRUE(upsert_sleep(*db, night));

    const auto stored_rows = rows("SELECT * FROM sleep");
    ASSERT_FALSE(stored_rows.empty());
    const std::vector<SqlValue>& stored = stored_rows.front();
    using S = std::string;
    // The 19 fields become 14 columns, as the five seconds fields have none. The score must be an
    // int64, since a SqlValue holding a real 81.0 would not compare equal.
    EXPECT_EQ(stored, (std::vector<SqlValue>{S("2024-03-01"), S("2024-02-29 22:40:00"), S("2024-03-01 06:12:00"),
                                             S("07:32:00"), S("01:10:00"), S("04:00:00"), S("02:00:00"), S("00:22:00"),
                                             95.5, 13.0, 18.5, std::int64_t{81}, S("GOOD"), S("{}")}));

    auto rows = query_sleep(*db, {DayRange::Day{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    const SleepRow& read = rows->front();
    EXPECT_EQ(read.end, "2024-03-01 06:12:00");
    // For example, "07:32:00" is 7 * 3600 + 32 * 60 = 27120 and "00:22:00" is 22 * 60 = 1320.
    // Comparing arrays checks all five at once, so a swap between two stages would show.
    EXPECT_EQ((std::array{read.total_sleep_seconds, read.deep_sleep_seconds, read.light_sleep_seconds,
                          read.rem_sleep_seconds, read.awake_seconds}),
              (std::array<std::optional<std::int64_t>, 5>{27120, 4200, 14400, 7200, 1320}));
    EXPECT_EQ(read.qualifier, "GOOD");
    EXPECT_EQ(read.raw_json, "");
}

TEST_F(SleepTest, SleepRowsNewestFirstWithSeconds) {
    constexpr std::string_view columns[] = {"day", "start", "end", "total_sleep", "deep_sleep", "score", "raw_json"};
    ASSERT_TRUE(upsert_row(
        *db, "sleep", columns,
        std::vector<SqlValue>{std::string("2024-03-01"), std::string("s"), std::string("e"), std::string("07:30:00"),
                              std::string(""), std::int64_t{81}, std::string("{}")}));
    // Apart from the day and the raw JSON this night is all NULL. It still counts as a row, and
    // its missing duration gives no seconds.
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
    // 7 * 3600 + 30 * 60 = 27000.
    EXPECT_EQ(older.total_sleep_seconds, 27000);
    EXPECT_EQ(older.deep_sleep, "");
    EXPECT_EQ(older.deep_sleep_seconds, std::nullopt);
    EXPECT_EQ(older.score, 81);

    // A day with no row yields an empty list in a successful result.
    EXPECT_TRUE(query_sleep(*db, {DayRange::Day{year(2023) / 1 / 1}}).value().empty());
}

}  // namespace
}  // namespace kestova::db
