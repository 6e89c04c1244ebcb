/*
 * Checks how Garmin's daily answers become rows for the daily summary, sleep, heart-rate
 * variability and resting heart rate. The first three mappers take the requested day and the whole
 * answer, and return an empty optional when the fields that mark a real record are absent. Resting
 * heart rate differs: resting_hr_elements finds the list inside the answer, and next_metric_entry
 * is called repeatedly with a position that it moves forward itself. A bad single value empties
 * its column, while a bad marker field drops the row.
 */
#include "sync/daily_mapping.hpp"

#include <gtest/gtest.h>

namespace kestova::sync {
namespace {

// Three groups of input: a full answer, one whose values have wrong types but which still makes a
// row, and answers that make none. The day asked for differs from calendarDate on purpose, to show
// which of the two is stored.
TEST(DailyMapping, SummaryColumns) {
    const Json answer = Json::parse(R"({"calendarDate": "2025-02-27", "minHeartRate": 47.5, "maxHeartRate": 151,
        "restingHeartRate": 52.0, "averageStressLevel": 31, "dailyStepGoal": 8000, "totalSteps": 12345,
        "moderateIntensityMinutes": 90.5, "vigorousIntensityMinutes": 0, "intensityMinutesGoal": 150,
        "floorsAscended": 12.5, "floorsDescended": 11, "userFloorsAscendedGoal": 10,
        "totalDistanceMeters": 8047, "netCalorieGoal": 2000, "totalKilocalories": 2400.5,
        "bmrKilocalories": 1700, "activeKilocalories": 700, "consumedKilocalories": null,
        "averageSpo2": 96.0, "lowestSpo2": 91, "avgWakingRespirationValue": 14.5,
        "highestRespirationValue": 20, "lowestRespirationValue": 9,
        "bodyBatteryChargedValue": 60, "bodyBatteryHighestValue": 95, "bodyBatteryLowestValue": 20,
        "wellnessDescription": "Good"})");
    const auto r = map_daily_summary("2025-02-28", answer);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->day, "2025-02-28");  // the requested day, not Garmin's
    // Halves round away from zero: 47.5 gives 48, and further down 2400.5 gives 2401 and -2.5
    // gives -3.
    EXPECT_EQ(r->hr_min, 48);
    EXPECT_EQ(r->hr_max, 151);
    EXPECT_EQ(r->rhr, 52);
    EXPECT_EQ(r->stress_avg, 31);
    EXPECT_EQ(r->step_goal, 8000);
    EXPECT_EQ(r->steps, 12345);
    // Minutes are rounded before they are formatted: 90.5 becomes 91 min, so 01:31:00 and not
    // 01:30:30.
    EXPECT_EQ(r->moderate_activity_time, "01:31:00");
    EXPECT_EQ(r->vigorous_activity_time, "00:00:00");
    EXPECT_EQ(r->intensity_time_goal, "02:30:00");
    EXPECT_EQ(r->floors_up, 12.5);
    EXPECT_EQ(r->floors_down, 11.0);
    EXPECT_EQ(r->floors_goal, 10.0);
    // Compared bit for bit, so the mapping must give this very product; dividing by 1000 can round
    // differently in the last place.
    EXPECT_EQ(r->distance, 8047 * 0.001);
    EXPECT_EQ(r->calories_goal, 2000);
    EXPECT_EQ(r->calories_total, 2401);
    EXPECT_EQ(r->calories_bmr, 1700);
    EXPECT_EQ(r->calories_active, 700);
    EXPECT_EQ(r->calories_consumed, std::nullopt);
    EXPECT_EQ(r->spo2_avg, 96.0);
    EXPECT_EQ(r->spo2_min, 91.0);
    EXPECT_EQ(r->rr_waking_avg, 14.5);
    EXPECT_EQ(r->rr_max, 20.0);
    EXPECT_EQ(r->rr_min, 9.0);
    EXPECT_EQ(r->bb_charged, 60);
    EXPECT_EQ(r->bb_max, 95);
    EXPECT_EQ(r->bb_min, 20);
    EXPECT_EQ(r->description, "Good");
    EXPECT_EQ(r->raw_json, core::to_compact_json(answer));

    // calendarDate only has to be a string; its content is not checked, so "x" passes. The step
    // count given as text is not converted to a number.
    const auto odd = map_daily_summary("2025-02-28", Json::parse(R"({"calendarDate": "x", "totalSteps": "12345",
        "wellnessDescription": 3, "minHeartRate": -2.5})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->steps, std::nullopt);
    EXPECT_EQ(odd->description, std::nullopt);
    EXPECT_EQ(odd->hr_min, -3);

    // No row without a string calendarDate: it is absent, then a number, then the answer is not an
    // object at all.
    EXPECT_FALSE(map_daily_summary("2025-02-28", Json::parse(R"({"totalSteps": 1})")));
    EXPECT_FALSE(map_daily_summary("2025-02-28", Json::parse(R"({"calendarDate": 20250228})")));
    EXPECT_FALSE(map_daily_summary("2025-02-28", Json::array()));
}

TEST(DailyMapping, SleepColumns) {
    const Json answer = Json::parse(R"({"dailySleepDTO": {"id": 1, "calendarDate": "2025-02-28",
        "sleepStartTimestampLocal": 1700000000000, "sleepEndTimestampLocal": 1700027000000,
        "sleepTimeSeconds": 27000.9, "deepSleepSeconds": 5400, "lightSleepSeconds": 14400,
        "remSleepSeconds": 400000, "awakeSleepSeconds": 600, "averageSpO2Value": 95.5,
        "averageRespirationValue": 13.0, "avgSleepStress": 18.5,
        "sleepScores": {"overall": {"value": 82.5, "qualifierKey": "GOOD"}}}, "remSleepData": true})");
    const auto r = map_sleep("2025-02-28", answer);
    ASSERT_TRUE(r);
    // The timestamps are milliseconds that already hold local time, so they are formatted as they
    // stand, with no offset added. The end is 27,000 s later, which is 7 h 30 min.
    EXPECT_EQ(r->start, "2023-11-14 22:13:20");
    EXPECT_EQ(r->end, "2023-11-15 05:43:20");
    EXPECT_EQ(r->total_sleep, "07:30:00");
    EXPECT_EQ(r->deep_sleep, "01:30:00");
    EXPECT_EQ(r->light_sleep, "04:00:00");
    // Hours do not wrap at 24: 400,000 s is 111 h (399,600 s) plus 400 s, or 6 min 40 s.
    EXPECT_EQ(r->rem_sleep, "111:06:40");
    EXPECT_EQ(r->awake, "00:10:00");
    EXPECT_EQ(r->avg_spo2, 95.5);
    EXPECT_EQ(r->avg_rr, 13.0);
    EXPECT_EQ(r->avg_stress, 18.5);
    EXPECT_EQ(r->score, 83);
    EXPECT_EQ(r->qualifier, "GOOD");
    EXPECT_EQ(r->raw_json, core::to_compact_json(answer));  // the whole answer

    // Missing scores empty only the score and the qualifier; the night itself is kept.
    const auto no_overall = map_sleep("2025-02-28", Json::parse(R"({"dailySleepDTO": {"id": 1,
        "calendarDate": "2025-02-28", "sleepTimeSeconds": 60, "sleepScores": {}}})"));
    ASSERT_TRUE(no_overall);
    EXPECT_EQ(no_overall->score, std::nullopt);
    EXPECT_EQ(no_overall->qualifier, std::nullopt);
    EXPECT_EQ(no_overall->total_sleep, "00:01:00");

    // A night counts only with both a non-null id and a calendarDate. The cases are a null id, no
    // id, no date and no sleep object.
    for (const char* none :
         {R"({"dailySleepDTO": {"id": null, "calendarDate": "2025-02-28"}})",
          R"({"dailySleepDTO": {"calendarDate": "2025-02-28"}})", R"({"dailySleepDTO": {"id": 1}})", R"({})"}) {
        EXPECT_FALSE(map_sleep("2025-02-28", Json::parse(none))) << none;
    }
}

TEST(DailyMapping, HrvColumns) {
    const auto r = map_hrv("2025-02-28", Json::parse(R"({"hrvSummary": {"calendarDate": "2025-02-28",
        "weeklyAvg": 55.5, "lastNightAvg": 60, "lastNight5MinHigh": 80, "status": "BALANCED",
        "baseline": {"balancedLow": 48, "balancedUpper": 65.4}}})"));
    ASSERT_TRUE(r);
    // Rounded to the nearest whole number: 55.5 gives 56, and the upper baseline of 65.4 gives 65.
    EXPECT_EQ(r->weekly_avg, 56);
    EXPECT_EQ(r->last_night_avg, 60);
    EXPECT_EQ(r->last_night_5min_high, 80);
    EXPECT_EQ(r->baseline_low, 48);
    EXPECT_EQ(r->baseline_upper, 65);
    EXPECT_EQ(r->status, "BALANCED");

    const auto no_baseline =
        map_hrv("2025-02-28", Json::parse(R"({"hrvSummary": {"calendarDate": "2025-02-28", "weeklyAvg": 50}})"));
    ASSERT_TRUE(no_baseline);
    EXPECT_EQ(no_baseline->baseline_low, std::nullopt);
    EXPECT_EQ(no_baseline->baseline_upper, std::nullopt);
    // An answer with readings but no hrvSummary makes no row.
    EXPECT_FALSE(map_hrv("2025-02-28", Json::parse(R"({"hrvReadings": []})")));
}

// Of the four entries two come back. The second has no date and the fourth has a number as its
// date, so both are passed over; the third has a date with a null value and is kept.
TEST(DailyMapping, RestingHeartRateEntries) {
    const Json answer = Json::parse(R"({"allMetrics": {"metricsMap": {"WELLNESS_RESTING_HEART_RATE": [
        {"calendarDate": "2025-02-27", "value": 51.5}, {"value": 50}, {"calendarDate": "2025-02-28", "value": null},
        {"calendarDate": 20250301, "value": 49}]}}})");
    const Json& elements = resting_hr_elements(answer);
    // Carried from call to call: next_metric_entry leaves it behind the entry it returned, so the
    // same variable must be passed on.
    std::size_t position = 0;
    const auto first = next_metric_entry(elements, position);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->day, "2025-02-27");
    EXPECT_EQ(first->resting_heart_rate, 51.5);  // kept as a real
    // Holds this one element, not the whole answer as in the summary and sleep rows.
    EXPECT_EQ(first->raw_json, R"({"calendarDate":"2025-02-27","value":51.5})");
    const auto second = next_metric_entry(elements, position);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->day, "2025-02-28");
    EXPECT_EQ(second->resting_heart_rate, std::nullopt);
    // Skipping the undated last entry reaches the end of the list, which is reported as an empty
    // result.
    EXPECT_FALSE(next_metric_entry(elements, position));

    std::size_t start = 0;
    // A missing metricsMap acts like an empty list.
    EXPECT_FALSE(next_metric_entry(resting_hr_elements(Json::parse(R"({"allMetrics": {}})")), start));
}

}  // namespace
}  // namespace kestova::sync
