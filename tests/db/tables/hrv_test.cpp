/*
 * Writes HRV days with upsert_hrv, checks the raw columns of one, and reads them back with
 * query_hrv as JSON. A second test stores a value of the wrong kind through plain SQL and expects
 * the query to fail.
 */
#include "db/tables/hrv.hpp"

#include <gtest/gtest.h>

#include "db/table.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

using namespace std::chrono;

class HrvTest : public TempStore {};

TEST_F(HrvTest, EveryFieldLandsInItsColumnAndReadsBack) {
    ASSERT_TRUE(upsert_hrv(*db, {"2024-03-01", 55, 60, 80, 48, 65, "BALANCED", R"({"hrvSummary":{}})"}));
    const auto stored_rows = rows("SELECT * FROM hrv");
    ASSERT_FALSE(stored_rows.empty());
    const std::vector<SqlValue>& stored = stored_rows.front();
    using I = std::int64_t;
    EXPECT_EQ(stored, (std::vector<SqlValue>{std::string("2024-03-01"), I{55}, I{60}, I{80}, I{48}, I{65},
                                             std::string("BALANCED"), std::string(R"({"hrvSummary":{}})")}));

    // Only the day, one average and the raw JSON are set here. The empty optionals must come back
    // as null, and this later day must come first.
    ASSERT_TRUE(upsert_hrv(*db, {"2024-03-02", {}, 61, {}, {}, {}, {}, "{}"}));
    auto rows = query_hrv(*db, {DayRange::From{year(2024) / 3 / 1}});
    ASSERT_TRUE(rows) << rows.error().message();
    EXPECT_EQ(rows_to_json(*rows),
              R"([{"day":"2024-03-02","weekly_avg":null,"last_night_avg":61,"last_night_5min_high":null,)"
              R"("baseline_low":null,"baseline_upper":null,"status":null},)"
              R"({"day":"2024-03-01","weekly_avg":55,"last_night_avg":60,"last_night_5min_high":80,)"
              R"("baseline_low":48,"baseline_upper":65,"status":"BALANCED"}])");
}

TEST_F(HrvTest, ARealInAnIntegerColumnFailsTheQuery) {
    // 55.5 cannot become an integer without loss, so SQLite keeps it as a real even in an integer
    // column, and the reader rejects it without rounding.
    ASSERT_TRUE(db->execute("INSERT INTO hrv (day, weekly_avg, raw_json) VALUES ('2024-03-01', 55.5, '{}')"));
    auto rows = query_hrv(*db, {DayRange::All{}});
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error().text(), "invalid column type real at index 1, name weekly_avg (expected integer)");
}

}  // namespace
}  // namespace kestova::db
