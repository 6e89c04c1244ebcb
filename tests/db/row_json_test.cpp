/*
 * Pins the exact JSON text for lists of heart rows: rows in input order, fields in a fixed order,
 * 48.0 keeping its decimal, empty optionals as null, no rows as [].
 */
#include "db/row_json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kestova::db {
namespace {

TEST(RowJson, HeartRowsInTheirOrderWithNulls) {
    const std::vector<HeartRow> rows = {{"2024-03-02", 48.0, 61, "BALANCED"}, {"2024-03-01", std::nullopt, {}, {}}};
    EXPECT_EQ(rows_to_json(rows),
              R"([{"day":"2024-03-02","resting_heart_rate":48.0,"hrv_last_night_avg":61,"hrv_status":"BALANCED"},)"
              R"({"day":"2024-03-01","resting_heart_rate":null,"hrv_last_night_avg":null,"hrv_status":null}])");
    EXPECT_EQ(rows_to_json(std::vector<HeartRow>{}), "[]");
}

}  // namespace
}  // namespace kestova::db
