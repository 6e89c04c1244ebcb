/*
 * Maps the daily summary, sleep, heart rate variability and resting heart rate answers to database
 * rows. The first three check a marker field before they build a row, so an answer without data
 * for the day gives none instead of a row of NULLs. Resting heart rates arrive as a list for
 * several days: resting_hr_elements finds it, and next_metric_entry walks it with a position that
 * the caller holds.
 */
#include "sync/daily_mapping.hpp"

#include "sync/values.hpp"

namespace kestova::sync {
namespace {

// False for a missing key as well as for null or a number. The text itself is not examined, so an
// empty one passes.
bool has_text(const Json& object, std::string_view key) { return member(object, key).is_string(); }

}  // namespace

// Past the calendarDate check, a missing value leaves just its own column empty. The result is
// therefore a row even when the answer holds nothing but the date.
std::optional<db::DailySummaryRow> map_daily_summary(std::string_view day, const Json& answer) {
    if (!has_text(answer, "calendarDate")) {
        return std::nullopt;
    }
    db::DailySummaryRow r;
    r.day = std::string(day);
    r.hr_min = rounded_int(answer, "minHeartRate");
    r.hr_max = rounded_int(answer, "maxHeartRate");
    r.rhr = rounded_int(answer, "restingHeartRate");
    r.stress_avg = rounded_int(answer, "averageStressLevel");
    r.step_goal = rounded_int(answer, "dailyStepGoal");
    r.steps = rounded_int(answer, "totalSteps");
    // These three values arrive in minutes, unlike the sleep durations, which arrive in seconds;
    // swapping the two helpers would make the times wrong by a factor of 60.
    r.moderate_activity_time = minutes_field_as_hms(answer, "moderateIntensityMinutes");
    r.vigorous_activity_time = minutes_field_as_hms(answer, "vigorousIntensityMinutes");
    r.intensity_time_goal = minutes_field_as_hms(answer, "intensityMinutesGoal");
    r.floors_up = json_f64(answer, "floorsAscended");
    r.floors_down = json_f64(answer, "floorsDescended");
    r.floors_goal = json_f64(answer, "userFloorsAscendedGoal");
    const auto metres = json_f64(answer, "totalDistanceMeters");
    // Metres to kilometres: 7500 gives 7.5, and a missing distance stays missing.
    r.distance = metres ? std::optional(*metres * 0.001) : std::nullopt;
    r.calories_goal = rounded_int(answer, "netCalorieGoal");
    r.calories_total = rounded_int(answer, "totalKilocalories");
    r.calories_bmr = rounded_int(answer, "bmrKilocalories");
    r.calories_active = rounded_int(answer, "activeKilocalories");
    r.calories_consumed = rounded_int(answer, "consumedKilocalories");
    r.spo2_avg = json_f64(answer, "averageSpo2");
    r.spo2_min = json_f64(answer, "lowestSpo2");
    r.rr_waking_avg = json_f64(answer, "avgWakingRespirationValue");
    r.rr_max = json_f64(answer, "highestRespirationValue");
    r.rr_min = json_f64(answer, "lowestRespirationValue");
    r.bb_charged = rounded_int(answer, "bodyBatteryChargedValue");
    r.bb_max = rounded_int(answer, "bodyBatteryHighestValue");
    r.bb_min = rounded_int(answer, "bodyBatteryLowestValue");
    r.description = json_text(answer, "wellnessDescription");
    r.raw_json = core::to_compact_json(answer);
    return r;
}

// The fields sit in the nested dailySleepDTO, and the score one level deeper still. A missing
// level reads as null, so an answer without the DTO fails the check below and one without scores
// still gives a row.
std::optional<db::SleepRow> map_sleep(std::string_view day, const Json& answer) {
    const Json& dto = member(answer, "dailySleepDTO");
    // Both are required: a DTO that has a date but a null id does not count as a night's record.
    if (member(dto, "id").is_null() || !has_text(dto, "calendarDate")) {
        return std::nullopt;
    }
    const Json& overall = member(member(dto, "sleepScores"), "overall");
    db::SleepRow r;
    r.day = std::string(day);
    // These timestamps are already in local time, so no offset is applied, unlike the times of
    // laps.
    r.start = local_millis_text(dto, "sleepStartTimestampLocal");
    r.end = local_millis_text(dto, "sleepEndTimestampLocal");
    r.total_sleep = seconds_field_as_hms(dto, "sleepTimeSeconds");
    r.deep_sleep = seconds_field_as_hms(dto, "deepSleepSeconds");
    r.light_sleep = seconds_field_as_hms(dto, "lightSleepSeconds");
    r.rem_sleep = seconds_field_as_hms(dto, "remSleepSeconds");
    r.awake = seconds_field_as_hms(dto, "awakeSleepSeconds");
    r.avg_spo2 = json_f64(dto, "averageSpO2Value");
    r.avg_rr = json_f64(dto, "averageRespirationValue");
    r.avg_stress = json_f64(dto, "avgSleepStress");
    r.score = rounded_int(overall, "value");
    r.qualifier = json_text(overall, "qualifierKey");
    // Stores the whole answer, not just the DTO the columns were read from.
    r.raw_json = core::to_compact_json(answer);
    return r;
}

// The averages and the status come from hrvSummary, and the two limits from its "baseline" object.
// A missing baseline leaves baseline_low and baseline_upper empty and does not prevent the row.
std::optional<db::HrvRow> map_hrv(std::string_view day, const Json& answer) {
    const Json& summary = member(answer, "hrvSummary");
    if (!has_text(summary, "calendarDate")) {
        return std::nullopt;
    }
    const Json& baseline = member(summary, "baseline");
    db::HrvRow r;
    r.day = std::string(day);
    r.weekly_avg = rounded_int(summary, "weeklyAvg");
    r.last_night_avg = rounded_int(summary, "lastNightAvg");
    r.last_night_5min_high = rounded_int(summary, "lastNight5MinHigh");
    r.baseline_low = rounded_int(baseline, "balancedLow");
    r.baseline_upper = rounded_int(baseline, "balancedUpper");
    r.status = json_text(summary, "status");
    r.raw_json = core::to_compact_json(answer);
    return r;
}

// Returns a reference instead of a copy, so `answer` must outlive the use of the result.
const Json& resting_hr_elements(const Json& answer) {
    return member(member(member(answer, "allMetrics"), "metricsMap"), "WELLNESS_RESTING_HEART_RATE");
}

// Start with `position` at 0 and pass the same variable until none comes back. If element 0 has no
// date and element 1 has one, the first call returns element 1 and leaves `position` at 2.
// Anything but an array gives none at once.
std::optional<db::RestingHrRow> next_metric_entry(const Json& elements, std::size_t& position) {
    if (!elements.is_array()) {
        return std::nullopt;
    }
    while (position < elements.size()) {
        // The position moves on before the element is checked, so a skipped element is not read
        // again and the loop always ends.
        const Json& element = elements[position++];
        if (const auto day = json_text(element, "calendarDate")) {
            // An entry with a date but no numeric value is still returned, with an empty value.
            return db::RestingHrRow{*day, json_f64(element, "value"), core::to_compact_json(element)};
        }
    }
    return std::nullopt;
}

}  // namespace kestova::sync
