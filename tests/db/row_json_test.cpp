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

TEST(RowJson, AnActivityHasFortyKeysWithItsSecondsAndZonesLast) {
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

}  // namespace
}  // namespace kestova::db
