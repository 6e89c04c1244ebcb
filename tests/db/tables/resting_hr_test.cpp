/*
 * Stores resting heart rates by day, some through upsert_resting_hr and one through SQL, then
 * reads them with query_resting_hr and checks order, replacement, nulls and the JSON form.
 */
#include "db/tables/resting_hr.hpp"

#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class RestingHrTest : public TempStore {};

TEST_F(RestingHrTest, DaysReadBackNewestFirstAndAnUpsertReplacesTheDay) {
    ASSERT_TRUE(upsert_resting_hr(*db, {"2024-03-01", 52.0, R"({"value":52})"}));
    ASSERT_TRUE(upsert_resting_hr(*db, {"2024-03-02", 50.5, "{}"}));
    // The second write for this day has no value. It must clear the 50.5 and not keep it, so an
    // upsert replaces the whole day.
    ASSERT_TRUE(upsert_resting_hr(*db, {"2024-03-02", std::nullopt, R"({"value":null})"}));
    ASSERT_TRUE(db->execute("INSERT INTO resting_hr VALUES ('2024-03-03', 49, '{}')"));

    auto rows = query_resting_hr(*db, {DayRange::All{}});
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].day, "2024-03-03");
    EXPECT_EQ((*rows)[0].resting_heart_rate, 49.0);  // an integer reads as a real
    EXPECT_EQ((*rows)[1].resting_heart_rate, std::nullopt);
    EXPECT_EQ((*rows)[2].resting_heart_rate, 52.0);
    EXPECT_EQ((*rows)[2].raw_json, "");

    // The raw JSON is read straight from the table to show that the later write replaced this
    // column too.
    auto stored = db->prepare("SELECT raw_json FROM resting_hr WHERE day = '2024-03-02'");
    ASSERT_TRUE(stored && stored->step().value_or(false));
    EXPECT_EQ(stored->row().text("raw_json").value(), R"({"value":null})");

    EXPECT_EQ(rows_to_json(*rows), R"([{"day":"2024-03-03","resting_heart_rate":49.0},)"
                                   R"({"day":"2024-03-02","resting_heart_rate":null},)"
                                   R"({"day":"2024-03-01","resting_heart_rate":52.0}])");
    // The range ends the day before the first stored one, which gives an empty list and not an
    // error.
    EXPECT_EQ(query_resting_hr(*db, {DayRange::Until{year(2024) / 2 / 29}}).value().size(), 0u);
}

}  // namespace
}  // namespace kestova::db
