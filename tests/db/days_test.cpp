/*
 * Checks the parsers for dates and h:m:s durations, and the SQL condition built from a DayRange.
 * Days are stored as zero-padded YYYY-MM-DD text, so comparing them as text in SQL orders them as
 * dates. One test compares the condition and its parameters with expected values, and the next
 * binds them in a real query to see which rows they select.
 */
#include "db/days.hpp"

#include <gtest/gtest.h>

#include "db/store.hpp"
#include "support/temp_dir.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

struct DayCase {
    std::string text;
    bool valid;
};

TEST(ParseDay, AcceptsRealDatesAndNamesTheTextOtherwise) {
    // The leap days follow the Gregorian rule: 2000 is divisible by 400 and has a 29 February,
    // 1900 is divisible only by 100 and has none. Year 0 counts as a leap year.
    const DayCase cases[] = {
        {"2024-02-29", true},
        {"2023-02-29", false},
        {"2024-13-01", false},
        {"2024-00-10", false},
        {"2024-04-31", false},
        {"2024-04-00", false},
        {"2024-1-01", false},
        {"2024-01-01 ", false},
        {" 2024-01-01", false},
        {"", false},
        {"2024/01/01", false},
        {"+024-01-01", false},
        {"2024-0a-01", false},
        {"2024-01-1\xD9", false},
        {"\xD9\xA2"
         "024-01-0",
         false},
        {"0000-02-29", true},
        {"9999-12-31", true},
        {"1900-02-29", false},
        {"2000-02-29", true},
    };
    for (const auto& [text, valid] : cases) {
        auto day = parse_day(text);
        EXPECT_EQ(day.has_value(), valid) << text;
        // parse_ymd must accept and refuse exactly the same texts as parse_day in these cases.
        EXPECT_EQ(parse_ymd(text).has_value(), valid) << text;
        if (valid) {
            // An accepted text must come back unchanged, which also proves that the fields were
            // not swapped.
            EXPECT_EQ(format_day(*day), text);
        } else if (!day) {
            EXPECT_EQ(day.error().message(), "Invalid input: `" + text + "` is not a YYYY-MM-DD date");
        }
    }
}

// Text comparison of days depends on this padding: unpadded, "2024-10-1" would sort before
// "2024-3-1".
TEST(FormatDay, PadsWithZeros) {
    EXPECT_EQ(format_day(year(2024) / 3 / 1), "2024-03-01");
    EXPECT_EQ(format_day(year(7) / 1 / 9), "0007-01-09");
}

struct DurationCase {
    std::string text;
    // Empty when the text must be refused.
    std::optional<std::int64_t> seconds;
};

TEST(HmsToSeconds, ReadsThreeDigitPartsOnly) {
    // Parts may have any number of digits and are not limited to 59: 0:90:00 is 90 * 60 = 5400.
    // The total must fit in 64 bits: 2562047788015215 * 3600 + 30 * 60 + 7 is exactly INT64_MAX,
    // and one second more gives no value instead of wrapping. Minutes alone can overflow too, as
    // in 0:153722867280912931:00.
    const DurationCase cases[] = {
        {"01:02:03", 3723},
        {"1:2:3", 3723},
        {"0:90:00", 5400},
        {"100:00:00", 360000},
        {"00:00:00", 0},
        {"0:0:9223372036854775807", INT64_MAX},
        {"2562047788015215:30:07", INT64_MAX},  // the largest total that fits
        {"2562047788015215:30:08", std::nullopt},
        {"2562047788015216:00:00", std::nullopt},
        {"0:153722867280912931:00", std::nullopt},
        {"0:0:9223372036854775808", std::nullopt},
        {"99999999999999999999:00:00", std::nullopt},
        {"12:34", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"01:02:03.5", std::nullopt},
        {"-1:00:00", std::nullopt},
        {"+1:00:00", std::nullopt},
        {" 1:00:00", std::nullopt},
        {":00:00", std::nullopt},
        {"1::00", std::nullopt},
        {"1:00:", std::nullopt},
        {"", std::nullopt},
        {"::", std::nullopt},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(hms_to_seconds(text), seconds) << text;
    }
}

TEST(DayRangeWhere, WritesTheConditionAndItsParameters) {
    const Date first = year(2024) / 3 / 1;
    const Date last = year(2024) / 3 / 9;
    struct Case {
        DayRange range;
        std::string condition;
        std::vector<SqlValue> parameters;
    };
    // The number of parameters follows the range: two for Between, none for All. All still gives a
    // condition, "1 = 1", so a caller can write WHERE without a special case.
    const Case cases[] = {
        {{DayRange::Day{first}}, "day = ?1", {std::string("2024-03-01")}},
        {{DayRange::Between{first, last}},
         "day >= ?1 AND day <= ?2",
         {std::string("2024-03-01"), std::string("2024-03-09")}},
        {{DayRange::From{first}}, "day >= ?1", {std::string("2024-03-01")}},
        {{DayRange::Until{last}}, "day <= ?1", {std::string("2024-03-09")}},
        {{DayRange::All{}}, "1 = 1", {}},
    };
    for (const auto& [range, condition, parameters] : cases) {
        const auto where = day_range_where(range, "day");
        EXPECT_EQ(where.condition, condition);
        EXPECT_EQ(where.parameters, parameters);
    }
    // The second argument goes into the condition as SQL text, so an expression works as well as a
    // column name.
    EXPECT_EQ(day_range_where({DayRange::From{first}}, "substr(start_time, 1, 10)").condition,
              "substr(start_time, 1, 10) >= ?1");
}

// The conditions run against real rows: text order is day order.
TEST(DayRangeWhere, SelectsTheDaysOfTheRange) {
    testing::TempDir dir;
    // Opening the store this way already provides the sync_days table, so the test only inserts
    // rows.
    auto connection = open_read_write(dir / "garmin.db");
    ASSERT_TRUE(connection);
    ASSERT_TRUE(
        connection->execute("INSERT INTO sync_days VALUES ('2024-02-28', 'final', 't'), "
                            "('2024-02-29', 'final', 't'), ('2024-03-01', 'final', 't')"));
    const auto days = [&](const DayRange& range) {
        const auto where = day_range_where(range, "day");
        auto statement = connection->prepare("SELECT day FROM sync_days WHERE " + where.condition + " ORDER BY day");
        // The parameters are bound in list order, which has to match ?1 and ?2 in the condition.
        EXPECT_TRUE(statement && statement->bind_all(where.parameters));
        std::vector<std::string> found;
        for (;;) {
            auto more = statement->step();
            EXPECT_TRUE(more) << more.error().message();  // a failed step is no empty range
            // A failed step also leaves the loop here, after the check above has recorded it, so
            // an error can't make it run forever.
            if (!more.value_or(false)) return found;
            found.push_back(statement->row().text("day").value());
        }
    };
    const Date feb28 = year(2024) / 2 / 28;
    const Date feb29 = year(2024) / 2 / 29;
    const Date mar1 = year(2024) / 3 / 1;
    using Days = std::vector<std::string>;
    EXPECT_EQ(days({DayRange::Day{feb29}}), Days{"2024-02-29"});
    // Both bounds are inclusive, so equal ends select that one day.
    EXPECT_EQ(days({DayRange::Between{feb29, feb29}}), Days{"2024-02-29"});
    EXPECT_EQ(days({DayRange::Between{feb28, feb29}}), (Days{"2024-02-28", "2024-02-29"}));
    EXPECT_EQ(days({DayRange::Between{mar1, feb28}}), Days{});  // reversed: matches nothing
    EXPECT_EQ(days({DayRange::From{feb29}}), (Days{"2024-02-29", "2024-03-01"}));
    EXPECT_EQ(days({DayRange::Until{feb28}}), Days{"2024-02-28"});
    EXPECT_EQ(days({DayRange::All{}}).size(), 3u);
}

}  // namespace
}  // namespace kestova::db
