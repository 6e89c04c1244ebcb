#include "db/tables/activity_lap.hpp"

#include <gtest/gtest.h>

#include "db/tables/activity.hpp"
#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

class ActivityLapTest : public TempStore {
protected:
    void SetUp() override {
        TempStore::SetUp();
        for (const char* id : {"1", "2"}) {
            ActivityRow activity;
            activity.activity_id = id;
            activity.raw_json = "{}";
            ASSERT_TRUE(upsert_activity(*db, activity));
        }
    }

    std::vector<std::int64_t> lap_numbers(std::string_view activity_id) {
        auto laps = query_laps(*db, activity_id);
        EXPECT_TRUE(laps) << laps.error().message();
        std::vector<std::int64_t> numbers;
        for (const auto& lap : laps.value_or(std::vector<LapRow>{}))
            numbers.push_back(lap.lap);
        return numbers;
    }
};

LapRow lap(std::string activity_id, std::int64_t number) {
    LapRow lap;
    lap.activity_id = std::move(activity_id);
    lap.lap = number;
    lap.raw_json = R"({"lapIndex":)" + std::to_string(number) + "}";
    return lap;
}

TEST_F(ActivityLapTest, EveryFieldLandsInItsColumnAndReadsBack) {
    LapRow full = lap("1", 0);
    full.start_time = "2024-03-01 07:00:00";
    full.stop_time = "2024-03-01 07:10:00";
    full.elapsed_time = "00:10:00";
    full.moving_time = "0:9:30";
    full.distance = 1.5;
    full.calories = 80;
    full.avg_hr = 140;
    full.max_hr = 160;
    full.avg_cadence = 170;
    full.max_cadence = 181;
    full.avg_speed = 9.0;
    full.max_speed = 10.8;
    full.ascent = 5.0;
    full.descent = 4.0;
    ASSERT_TRUE(replace_laps(*db, "1", std::vector<LapRow>{full}));

    const auto stored_rows = rows("SELECT * FROM activity_laps");
    ASSERT_FALSE(stored_rows.empty());
    const std::vector<SqlValue>& stored = stored_rows.front();
    using S = std::string;
    using I = std::int64_t;
    EXPECT_EQ(stored, (std::vector<SqlValue>{S("1"), I{0}, S("2024-03-01 07:00:00"), S("2024-03-01 07:10:00"),
                                             S("00:10:00"), S("0:9:30"), 1.5, I{80}, I{140}, I{160}, I{170}, I{181},
                                             9.0, 10.8, 5.0, 4.0, S(R"({"lapIndex":0})")}));

    auto laps = query_laps(*db, "1");
    ASSERT_TRUE(laps) << laps.error().message();
    ASSERT_EQ(laps->size(), 1u);
    const LapRow& read = laps->front();
    EXPECT_EQ(read.elapsed_seconds, 600);
    EXPECT_EQ(read.moving_seconds, 570);
    EXPECT_EQ(read.max_cadence, 181);
    EXPECT_EQ(read.descent, 4.0);
    EXPECT_EQ(read.raw_json, "");
}

TEST_F(ActivityLapTest, ReplacingTakesTheOldLapsAwayAndTouchesNoOtherActivity) {
    ASSERT_TRUE(replace_laps(*db, "1", std::vector<LapRow>{lap("1", 2), lap("1", 0), lap("1", 1)}));
    ASSERT_TRUE(replace_laps(*db, "2", std::vector<LapRow>{lap("2", 0)}));
    EXPECT_EQ(lap_numbers("1"), (std::vector<std::int64_t>{0, 1, 2}));

    ASSERT_TRUE(replace_laps(*db, "1", std::vector<LapRow>{lap("1", 0)}));
    EXPECT_EQ(lap_numbers("1"), (std::vector<std::int64_t>{0}));
    ASSERT_TRUE(replace_laps(*db, "1", {}));
    EXPECT_EQ(lap_numbers("1"), (std::vector<std::int64_t>{}));
    EXPECT_EQ(lap_numbers("2"), (std::vector<std::int64_t>{0}));

    // A lap of an activity that is not stored breaks the foreign key.
    auto orphan = replace_laps(*db, "3", std::vector<LapRow>{lap("3", 0)});
    ASSERT_FALSE(orphan);
    EXPECT_EQ(orphan.error().text(), "FOREIGN KEY constraint failed");
}

TEST_F(ActivityLapTest, ALapWithoutItsNumberIsUnreadable) {
    auto statement = db->prepare(
        "SELECT '1' AS activity_id, NULL AS lap, NULL AS start_time, NULL AS stop_time, NULL AS elapsed_time, "
        "NULL AS moving_time, NULL AS distance, NULL AS calories, NULL AS avg_hr, NULL AS max_hr, "
        "NULL AS avg_cadence, NULL AS max_cadence, NULL AS avg_speed, NULL AS max_speed, NULL AS ascent, "
        "NULL AS descent");
    ASSERT_TRUE(statement && statement->step().value_or(false));
    auto read = read_lap_row(statement->row());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "invalid column type null at index 1, name lap (expected integer)");
}

TEST(LapJson, EighteenKeysWithTheSecondsAfterTheirTexts) {
    LapRow row = lap("77", 1);
    row.elapsed_time = "00:05:00";
    row.elapsed_seconds = 300;
    row.distance = 1000.0;
    core::JsonWriter out;
    write_row(out, row);
    EXPECT_EQ(out.text(),
              R"({"activity_id":"77","lap":1,"start_time":null,"stop_time":null,"elapsed_time":"00:05:00",)"
              R"("elapsed_seconds":300,"moving_time":null,"moving_seconds":null,"distance":1000.0,"calories":null,)"
              R"("avg_hr":null,"max_hr":null,"avg_cadence":null,"max_cadence":null,"avg_speed":null,)"
              R"("max_speed":null,"ascent":null,"descent":null})");
}

}  // namespace
}  // namespace kestova::db
