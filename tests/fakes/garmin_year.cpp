/*
 * Fills the fake server with a year of invented Garmin answers and counts the rows a complete sync
 * should store from them. Nothing is random: install_year walks k, the days back from today, and
 * the per-day builders derive their values from it, so the same arguments give the same data. The
 * year_has_* rules decide which days get an answer, and callers can ask them the same question.
 * Activities run on their own index i, which fixes id, sport, times and laps.
 */
#include "fakes/garmin_year.hpp"

#include <fmt/format.h>

#include "db/days.hpp"

namespace kestova::fakes {
namespace {

using namespace std::chrono;

// The user lives at UTC+1 all year: local times are GMT plus an hour.
constexpr hours local_offset{1};

std::string day_text(Date day) { return db::format_day(day); }

std::string time_text(sys_seconds time, char separator) {
    const auto day = floor<days>(time);
    const hh_mm_ss clock{time - day};
    return fmt::format("{}{}{:02}:{:02}:{:02}", day_text(Date{day}), separator, clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

// Steps and distance grow with k, so no two days share them: k = 54 gives 7998 steps, just under
// the goal of 8000, and k = 55 gives 8035. The other varying fields cycle within fixed bounds,
// which keep minimum heart rate (44 to 49) below resting (50 to 58).
Json summary_for(Date day, int k) {
    return Json{{"userProfileId", year_profile_id},
                {"calendarDate", day_text(day)},
                {"totalKilocalories", 2100.0 + k % 300},
                {"activeKilocalories", 400 + k % 250},
                {"bmrKilocalories", 1700},
                {"totalSteps", 6000 + 37 * k},
                {"totalDistanceMeters", 4500 + 29 * k},
                {"dailyStepGoal", 8000},
                {"minHeartRate", 44 + k % 6},
                {"maxHeartRate", 150 + k % 30},
                {"restingHeartRate", 50 + k % 9},
                {"averageStressLevel", 25 + k % 20},
                {"moderateIntensityMinutes", k % 60},
                {"vigorousIntensityMinutes", k % 25},
                {"intensityMinutesGoal", 150},
                {"floorsAscended", 8.5 + k % 7},
                {"floorsDescended", 8.0 + k % 6},
                {"userFloorsAscendedGoal", 10},
                {"averageSpo2", 95.0},
                {"lowestSpo2", 89 + k % 5},
                {"avgWakingRespirationValue", 14.0},
                {"highestRespirationValue", 21.0},
                {"lowestRespirationValue", 9.0},
                {"bodyBatteryChargedValue", 50 + k % 40},
                {"bodyBatteryHighestValue", 90},
                {"bodyBatteryLowestValue", 10 + k % 30},
                {"netCalorieGoal", nullptr},
                {"consumedKilocalories", nullptr},
                {"wellnessDescription", nullptr}};
}

Json sleep_for(Date day, int k) {
    // Local wall time held in a sys_time. For k = 50 the user wakes at 06:50 and fell asleep 7 h 5
    // min earlier, at 23:45 the evening before; calendarDate is the day of waking.
    const auto wake = sys_days{day} + hours{6} + minutes{k % 60};
    const auto start = wake - hours{7} - minutes{k % 45};
    const auto millis = [](sys_time<minutes> t) { return duration_cast<milliseconds>(t.time_since_epoch()).count(); };
    // sleepTimeSeconds repeats the arithmetic of `start` and must change with it: k = 50 gives
    // 25200 + 60 * 5 = 25500 s, or 7 h 5 min. The Local stamps encode wall time as if it were UTC,
    // and the GMT ones lie an hour earlier.
    Json dto = {{"id", 1'700'000'000 + k},
                {"userProfilePK", year_profile_id},
                {"calendarDate", day_text(day)},
                {"sleepTimeSeconds", 25200 + 60 * (k % 45)},
                {"sleepStartTimestampGMT", millis(start - local_offset)},
                {"sleepEndTimestampGMT", millis(wake - local_offset)},
                {"sleepStartTimestampLocal", millis(start)},
                {"sleepEndTimestampLocal", millis(wake)},
                {"deepSleepSeconds", 5400 + k % 600},
                {"lightSleepSeconds", 14400},
                {"remSleepSeconds", 5400},
                {"awakeSleepSeconds", 600 + k % 300},
                {"averageSpO2Value", 94.5},
                {"averageRespirationValue", 13.5},
                {"avgSleepStress", 15.0 + k % 10}};
    // The sleep gaps have k % 5 == 2, so they never hide one of these days.
    if (k % 10 == 0) {
        dto["sleepScores"] = Json{{"totalDuration", {{"qualifierKey", "GOOD"}}}};  // no overall score
    } else {
        dto["sleepScores"] = Json{{"overall", {{"value", 60 + k % 35}, {"qualifierKey", k % 3 ? "GOOD" : "FAIR"}}}};
    }
    return Json{{"dailySleepDTO", dto}, {"sleepMovement", Json::array()}, {"remSleepData", true}};
}

Json hrv_for(Date day, int k) {
    Json summary = {{"calendarDate", day_text(day)},
                    {"weeklyAvg", 52 + k % 8},
                    {"lastNightAvg", 48 + k % 15},
                    {"lastNight5MinHigh", 70 + k % 20},
                    {"status", k % 9 ? "BALANCED" : "UNBALANCED"},
                    {"feedbackPhrase", "HRV_BALANCED_2"}};
    // Every eighth day lacks the baseline key altogether, instead of holding null. The HRV gaps at
    // k % 4 == 1 never fall on such a day.
    if (k % 8 != 0) {
        summary["baseline"] = Json{{"lowUpper", 45}, {"balancedLow", 48}, {"balancedUpper", 62.5}};
    }
    return Json{{"userProfilePk", year_profile_id}, {"hrvSummary", summary}, {"hrvReadings", Json::array()}};
}

Json activity_for(std::int64_t id, sys_seconds start_gmt, int i) {
    const double duration = 1800.0 + 97.3 * (i % 30);
    // The cast drops the fraction: i = 1 lasts 1897.3 s and ends 1897 s after its start. The end
    // follows duration, not the longer elapsedDuration.
    const auto end_gmt = start_gmt + seconds{static_cast<std::int64_t>(duration)};
    // i % 4 picks both typeId and typeKey, which keeps them paired: i = 6 gives 3 and walking.
    static constexpr const char* sports[] = {"running", "cycling", "walking", "strength_training"};
    return Json{{"activityId", id},
                {"activityName", fmt::format("Activity {}", i)},
                {"description", nullptr},
                {"startTimeLocal", time_text(start_gmt + local_offset, ' ')},
                {"startTimeGMT", time_text(start_gmt, ' ')},
                {"endTimeGMT", time_text(end_gmt, ' ')},
                {"activityType", {{"typeId", 1 + i % 4}, {"typeKey", sports[i % 4]}}},
                {"eventType", {{"typeId", 9}, {"typeKey", "uncategorized"}}},
                {"distance", 5000.0 + 13.7 * i},
                {"duration", duration},
                {"elapsedDuration", duration + 12.5},
                {"movingDuration", duration - 30.0},
                {"elevationGain", 40.0 + i % 17},
                {"elevationLoss", 39.0 + i % 13},
                {"averageSpeed", 2.75 + 0.01 * (i % 50)},
                {"maxSpeed", 4.5},
                {"calories", 350.5 + i},
                {"averageHR", 140.5 + i % 10},
                {"maxHR", 172},
                {"averageRunningCadenceInStepsPerMinute", 162.5},
                {"maxRunningCadenceInStepsPerMinute", 181.0},
                {"avgRespirationRate", 31.2},
                {"maxRespirationRate", 44.0},
                {"activityTrainingLoad", 85.5},
                {"aerobicTrainingEffect", 3.2},
                {"anaerobicTrainingEffect", 0.8},
                {"startLatitude", 47.37},
                {"startLongitude", 8.54},
                {"endLatitude", 47.38},
                {"endLongitude", 8.55},
                {"lapCount", i % 3 == 0 ? 0 : 1 + i % 4},
                {"hrTimeInZone_1", 120.0},
                {"hrTimeInZone_2", 600.5},
                {"hrTimeInZone_3", 900},
                {"hrTimeInZone_4", 150},
                {"hrTimeInZone_5", 0}};
}

// Lap lengths take no account of the activity's duration. A lap_count of 0 still yields a lapDTOs
// array, an empty one.
Json splits_for(std::int64_t id, sys_seconds start_gmt, int lap_count) {
    Json laps = Json::array();
    auto lap_start = start_gmt;
    for (int lap = 0; lap < lap_count; ++lap) {
        const double elapsed = 600.4 + lap;
        laps.push_back(Json{{"startTimeGMT", time_text(lap_start, 'T') + ".0"},
                            {"distance", 1609.3},
                            {"duration", elapsed - 0.2},
                            {"elapsedDuration", elapsed},
                            {"movingDuration", elapsed - 10},
                            {"elevationGain", 5.0},
                            {"elevationLoss", 4.0},
                            {"averageSpeed", 2.68},
                            {"maxSpeed", 3.9},
                            {"calories", 80.5},
                            {"averageHR", 145.5},
                            {"maxHR", 160.0},
                            {"averageRunCadence", 163.5},
                            {"maxRunCadence", 178.0},
                            {"lapIndex", lap + 1}});
        // Start times have whole seconds only, so laps of 600.4 s and 601.4 s put the first three
        // starts at 0, 600 and 1201 s.
        lap_start += seconds{static_cast<std::int64_t>(elapsed)};
    }
    return Json{{"activityId", id}, {"lapDTOs", laps}, {"eventDTOs", Json::array()}};
}

}  // namespace

// Within the 365-day window these four rules leave 313 summaries, 292 nights, 274 HRV days and 305
// resting heart rates. Day 17 falls in all four gaps and is the only one of the 372 without any
// daily data. days_back must not be negative: % would then give a remainder of zero or below,
// which matches no gap.
bool year_has_summary(int days_back) { return days_back % 7 != 3; }
bool year_has_sleep(int days_back) { return days_back % 5 != 2; }
bool year_has_hrv(int days_back) { return days_back % 4 != 1; }
bool year_has_resting_hr(int days_back) { return days_back % 6 != 5; }

// `today` has to be the date the sync under test works from, or its window and these counts drift
// apart. The `days` field keeps its default of 365 whatever the gaps.
YearExpectation install_year(FakeGarminServer& server, Date today, int activity_count) {
    YearExpectation expected;
    server.set_social_profile(Json{{"id", 4242},
                                   {"profileId", year_profile_id},
                                   {"garminGUID", "0c5e1c1e-1111-4222-8333-444455556666"},
                                   {"displayName", year_display_name},
                                   {"fullName", "Jane Q. Runner"},
                                   {"userName", "jane@example.com"}});
    // Days beyond the window carry data too; a sync must not ask for them.
    for (int k = 0; k < 372; ++k) {
        const Date day{sys_days{today} - days{k}};
        const bool inside = k < 365;
        if (year_has_summary(k)) {
            server.set_daily_summary(day, summary_for(day, k));
            expected.daily_summary += inside;
        }
        if (year_has_sleep(k)) {
            server.set_sleep(day, sleep_for(day, k));
            expected.sleep += inside;
        }
        if (year_has_hrv(k)) {
            server.set_hrv(day, hrv_for(day, k));
            expected.hrv += inside;
        }
        if (year_has_resting_hr(k)) {
            // A day without a value is still registered and counted, as k = 0 and k = 26 are. The
            // rate has its own formula, apart from restingHeartRate in the summary: k = 1 gives 49
            // here and 51 there.
            server.set_resting_heart_rate(day, k % 13 == 0 ? std::nullopt : std::optional(48.0 + k % 11));
            expected.resting_hr += inside;
        }
    }
    // Activities from this morning back to 363 days ago, the newest first in id order.
    for (int i = 0; i < activity_count; ++i) {
        // Multiplying first spreads the activities over the whole range: four of them land 0, 121,
        // 242 and 363 days back. The condition keeps a single activity from dividing by zero.
        const int k = activity_count > 1 ? i * 363 / (activity_count - 1) : 0;
        const auto start = sys_days{today} - days{k} + hours{6} + minutes{(i * 7) % 50};
        const std::int64_t id = 19'000'000'000 - i;
        // Same formula as lapCount in activity_for, so change both together. Six activities get 0,
        // 2, 3, 0, 1 and 2 laps, which makes activity_laps 8.
        const int laps = i % 3 == 0 ? 0 : 1 + i % 4;
        server.add_activity(activity_for(id, start, i), splits_for(id, start, laps));
        expected.activities += 1;
        expected.activity_laps += laps;
    }
    // One from 400 days ago: listed, never selected.
    const auto old_start = sys_days{today} - days{400} + hours{6};
    // Not added to `expected`: with an activity_count of 0 the server still holds this activity
    // while both activity counts stay 0.
    server.add_activity(activity_for(18'000'000'000, old_start, 7), splits_for(18'000'000'000, old_start, 2));
    return expected;
}

}  // namespace kestova::fakes
