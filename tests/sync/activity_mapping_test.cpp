/*
 * Checks how Garmin's activity and lap JSON turns into database rows. The entry from run_entry
 * feeds the column test and, with its GMT start removed, the unknown-offset test; the other tests
 * build small inputs of their own. Laps take two steps: map_lap fills a record with GMT times,
 * then shift_lap_to_local moves start and stop by the offset that local_offset finds in the
 * activity. Missing or mistyped values are expected as empty columns, not as failures.
 */
#include "sync/activity_mapping.hpp"

#include <gtest/gtest.h>

namespace kestova::sync {
namespace {

using namespace std::chrono;

// The two start times lie one hour apart, which sets the local offset, while the end is given in
// GMT only. Several values sit on an edge: halves for rounding, fractions of a second, a text in
// heart-rate zone 3 and no zone 4.
Json run_entry() {
    return Json::parse(R"({
        "activityId": 987, "activityName": "Morning Run", "description": null,
        "startTimeLocal": "2025-03-01 07:15:00", "startTimeGMT": "2025-03-01 06:15:00",
        "endTimeGMT": "2025-03-01 07:05:30",
        "activityType": {"typeKey": "running"}, "eventType": {"typeKey": "uncategorized"},
        "distance": 10000.0, "elapsedDuration": 3725.9, "movingDuration": 3600,
        "elevationGain": 52.0, "elevationLoss": 51.5, "averageSpeed": 2.5, "maxSpeed": 4.0,
        "calories": -2.5, "averageHR": 140.5, "maxHR": 171, "lapCount": 3,
        "averageRunningCadenceInStepsPerMinute": 165.5, "maxRunningCadenceInStepsPerMinute": 180,
        "avgRespirationRate": 30.5, "maxRespirationRate": 40.25,
        "activityTrainingLoad": 88.5, "aerobicTrainingEffect": 3.1, "anaerobicTrainingEffect": 0.4,
        "maxTemperature": 21.0, "minTemperature": 17.0,
        "startLatitude": 47.1, "startLongitude": 8.5, "endLatitude": 47.2, "endLongitude": 8.6,
        "hrTimeInZone_1": 60.5, "hrTimeInZone_2": 600, "hrTimeInZone_3": "x", "hrTimeInZone_5": 3725
    })");
}

TEST(ActivityMapping, MapsEveryColumn) {
    const Json entry = run_entry();
    const db::ActivityRow r = map_activity(entry);
    EXPECT_EQ(r.activity_id, "987");
    EXPECT_EQ(r.name, "Morning Run");
    EXPECT_EQ(r.description, std::nullopt);
    // The type is read from eventType, the sport from activityType.
    EXPECT_EQ(r.type, "uncategorized");
    EXPECT_EQ(r.laps, 3);
    EXPECT_EQ(r.sport, "running");
    EXPECT_EQ(r.sub_sport, std::nullopt);
    EXPECT_EQ(r.training_load, 88.5);
    EXPECT_EQ(r.training_effect, 3.1);
    EXPECT_EQ(r.anaerobic_training_effect, 0.4);
    EXPECT_EQ(r.start_time, "2025-03-01 07:15:00");
    // 07:05:30 GMT plus the one hour between the two start times.
    EXPECT_EQ(r.stop_time, "2025-03-01 08:05:30");
    // Durations drop the fraction: 3725.9 s gives 1 h 2 min 5 s.
    EXPECT_EQ(r.elapsed_time, "01:02:05");
    EXPECT_EQ(r.moving_time, "01:00:00");
    EXPECT_DOUBLE_EQ(*r.distance, 10.0);
    // Whole-number columns round halves away from zero: -2.5 gives -3, 140.5 gives 141 and 165.5
    // gives 166.
    EXPECT_EQ(r.calories, -3);
    EXPECT_EQ(r.avg_hr, 141);
    EXPECT_EQ(r.max_hr, 171);
    EXPECT_EQ(r.avg_rr, 30.5);
    EXPECT_EQ(r.max_rr, 40.25);
    EXPECT_EQ(r.avg_cadence, 166);
    EXPECT_EQ(r.max_cadence, 180);
    // Metres per second times 3.6: 2.5 gives 9.0 km/h and 4.0 gives 14.4.
    EXPECT_DOUBLE_EQ(*r.avg_speed, 9.0);
    EXPECT_DOUBLE_EQ(*r.max_speed, 14.4);
    EXPECT_EQ(r.ascent, 52.0);
    EXPECT_EQ(r.descent, 51.5);
    EXPECT_EQ(r.max_temperature, 21.0);
    EXPECT_EQ(r.min_temperature, 17.0);
    EXPECT_EQ(r.start_lat, 47.1);
    EXPECT_EQ(r.start_long, 8.5);
    EXPECT_EQ(r.stop_lat, 47.2);
    EXPECT_EQ(r.stop_long, 8.6);
    EXPECT_EQ(r.hrz_1_time, "00:01:00");
    EXPECT_EQ(r.hrz_2_time, "00:10:00");
    EXPECT_EQ(r.hrz_3_time, std::nullopt);
    EXPECT_EQ(r.hrz_4_time, std::nullopt);
    EXPECT_EQ(r.hrz_5_time, "01:02:05");
    EXPECT_EQ(r.raw_json, core::to_compact_json(entry));
}

// A number and a text give the same id, so either form leads to the same row key. Null, an array
// or a boolean gives an empty id instead of an exception.
TEST(ActivityMapping, IdsAndTypes) {
    const struct {
        Json id;
        const char* text;
    } ids[] = {{987, "987"}, {"987", "987"}, {"", ""}, {nullptr, ""}, {Json::array({1}), ""}, {true, ""}};
    for (const auto& c : ids) {
        EXPECT_EQ(map_activity(Json{{"activityId", c.id}}).activity_id, c.text) << c.id;
    }
    EXPECT_EQ(map_activity(Json{{"activityId", 1}}).activity_id, "1");
    // The type key sits inside an object, so a bare string as eventType yields no type.
    EXPECT_EQ(map_activity(Json{{"eventType", "uncategorized"}}).type, std::nullopt);
    EXPECT_EQ(map_activity(Json::array()).activity_id, "");
}

TEST(ActivityMapping, WithoutGmtStartTheOffsetIsUnknown) {
    Json entry = run_entry();
    entry.erase("startTimeGMT");
    const auto r = map_activity(entry);
    EXPECT_EQ(r.start_time, "2025-03-01 07:15:00");
    // The end exists only in GMT; with no offset it stays empty rather than being stored as if it
    // were local.
    EXPECT_EQ(r.stop_time, std::nullopt);
    EXPECT_EQ(local_offset(entry), std::nullopt);

    LapRecord lap = map_lap(Json{{"startTimeGMT", "2025-03-01T06:15:00.0"}, {"elapsedDuration", 600}}, 0, "987");
    // An unknown offset clears both times, though map_lap could read the GMT start, so GMT never
    // ends up in a local column.
    shift_lap_to_local(lap, local_offset(entry));
    EXPECT_EQ(lap.start_time, std::nullopt);
    EXPECT_EQ(lap.stop_time, std::nullopt);
}

TEST(ActivityMapping, LapTimesAndUnits) {
    const Json element = Json::parse(R"({"startTimeGMT": "2025-03-01T06:15:00.0", "elapsedDuration": 600.7,
        "movingDuration": 590, "distance": 1609.34, "averageSpeed": 2.5, "maxSpeed": 3.0, "calories": 80.5,
        "averageHR": 150.4, "maxHR": 160, "averageRunCadence": 170.5, "maxRunCadence": 181,
        "elevationGain": 5.0, "elevationLoss": 4.0})");
    LapRecord lap = map_lap(element, 2, "987");
    EXPECT_EQ(lap.start_time, "2025-03-01 06:15:00");  // still GMT
    // Start plus 600.7 s is 06:25:00.7, written without its fraction.
    EXPECT_EQ(lap.stop_time, "2025-03-01 06:25:00");
    shift_lap_to_local(lap, hours{1});
    EXPECT_EQ(lap.activity_id, "987");
    EXPECT_EQ(lap.lap, 2);
    EXPECT_EQ(lap.start_time, "2025-03-01 07:15:00");
    EXPECT_EQ(lap.stop_time, "2025-03-01 07:25:00");
    EXPECT_EQ(lap.elapsed_time, "00:10:00");
    EXPECT_EQ(lap.moving_time, "00:09:50");
    EXPECT_DOUBLE_EQ(*lap.distance, 1.60934);
    EXPECT_DOUBLE_EQ(*lap.avg_speed, 9.0);
    EXPECT_DOUBLE_EQ(*lap.max_speed, 10.8);
    EXPECT_EQ(lap.calories, 81);
    EXPECT_EQ(lap.avg_hr, 150);
    EXPECT_EQ(lap.avg_cadence, 171);
    EXPECT_EQ(lap.max_cadence, 181);
    EXPECT_EQ(lap.ascent, 5.0);
    EXPECT_EQ(lap.descent, 4.0);
    // A column added to or taken from the lap's values changes this count.
    EXPECT_EQ(lap.values().size(), 17U);
}

TEST(ActivityMapping, LapEdgeCases) {
    // "duration" stands in for a missing elapsed duration; the stop keeps the start's fraction.
    LapRecord by_duration = map_lap(Json{{"startTimeGMT", "2025-03-01T06:15:00.6"}, {"duration", 75.5}}, 0, "1");
    EXPECT_EQ(by_duration.elapsed_time, "00:01:15");
    // 0.6 s plus 75.5 s is 76.1 s past 06:15, hence 06:16:16; dropping the start's fraction first
    // would give 06:16:15.
    EXPECT_EQ(by_duration.stop_time, "2025-03-01 06:16:16");

    // Huge or non-finite elapsed values leave the stop time NULL without undefined behaviour.
    for (const Json& elapsed : {Json(1e300), Json(-1e300), Json(9.2e18)}) {
        // 9.2e18 still fits a signed 64-bit count of seconds, so a check on that conversion alone
        // would let it through to the date arithmetic.
        const LapRecord lap =
            map_lap(Json{{"startTimeGMT", "2025-03-01T06:15:00"}, {"elapsedDuration", elapsed}}, 0, "1");
        EXPECT_EQ(lap.stop_time, std::nullopt) << elapsed;
        EXPECT_TRUE(lap.elapsed_time) << elapsed;
    }

    // An element that is not an object still makes a row.
    const LapRecord odd = map_lap(Json("lap"), 4, "1");
    EXPECT_EQ(odd.lap, 4);
    EXPECT_EQ(odd.start_time, std::nullopt);
    EXPECT_EQ(odd.elapsed_time, std::nullopt);
    EXPECT_EQ(odd.raw_json, "\"lap\"");

    // A shift past year 9999 gives NULL.
    LapRecord late = map_lap(Json{{"startTimeGMT", "9999-12-31T23:30:00"}}, 0, "1");
    // 23:30 plus one hour falls in the year 10000.
    shift_lap_to_local(late, hours{1});
    EXPECT_EQ(late.start_time, std::nullopt);
}

}  // namespace
}  // namespace kestova::sync
