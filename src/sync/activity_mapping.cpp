/*
 * Turns one activity entry or one lap into a database row, field by field, converting units and
 * time zones on the way. Each field is read on its own through the helpers of sync/values.hpp, so
 * one that is missing leaves its column empty without affecting the others. An activity gets local
 * times at once. A lap is first mapped in GMT and then moved by shift_lap_to_local, with the
 * offset that local_offset takes from the activity's entry.
 */
#include "sync/activity_mapping.hpp"

#include <fmt/format.h>

#include "sync/values.hpp"

namespace kestova::sync {
namespace {

// An absent value stays absent instead of becoming 0, so the row can tell "not measured" from a
// measured zero.
std::optional<double> scaled(const Json& object, std::string_view key, double factor) {
    const auto value = json_f64(object, key);
    return value ? std::optional(*value * factor) : std::nullopt;
}

// Metres to kilometres: 5000 gives 5.
std::optional<double> km(const Json& object, std::string_view key) { return scaled(object, key, 0.001); }
// Metres per second to kilometres per hour: 2.5 gives 9.
std::optional<double> km_per_hour(const Json& object, std::string_view key) { return scaled(object, key, 3.6); }

// A text id is taken as it is and a numeric one as its JSON digits, so 123 and "123" give the same
// id. Anything else, null included, gives an empty text.
std::string activity_id_text(const Json& entry) {
    const Json& id = member(entry, "activityId");
    if (id.is_string()) {
        return id.get<std::string>();
    }
    if (id.is_number()) {
        return core::to_compact_json(id);
    }
    return {};
}

std::optional<std::string> nested_type_key(const Json& entry, std::string_view object_key) {
    return json_text(member(entry, object_key), "typeKey");
}

std::optional<LocalTime> local_time_field(const Json& object, std::string_view key) {
    const auto text = json_text(object, key);
    return text ? parse_local_time(*text) : std::nullopt;
}

// Gives none when the time or the offset is missing, or when the shift itself yields nothing. A
// time is thus never written unshifted as if it were local.
std::optional<std::string> shifted_text(std::optional<LocalTime> time,
                                        std::optional<std::chrono::milliseconds> offset) {
    if (!time || !offset) {
        return std::nullopt;
    }
    const auto moved = shift(*time, *offset);
    return moved ? format_local_time(*moved) : std::nullopt;
}

}  // namespace

// Both texts name the same instant, so their difference is the offset: 10:00 local and 08:00 GMT
// give +2 hours, 05:00 local and 10:00 GMT give -5 hours. Without both there is no offset, which
// is not the same as an offset of zero.
std::optional<std::chrono::milliseconds> local_offset(const Json& entry) {
    const auto local = local_time_field(entry, "startTimeLocal");
    const auto gmt = local_time_field(entry, "startTimeGMT");
    if (!local || !gmt) {
        return std::nullopt;
    }
    return *local - *gmt;
}

namespace {

// duration_text of "hrTimeInZone_<n>"; none when absent or not a number.
std::optional<std::string> hr_zone_key(const Json& entry, int n) {
    return seconds_field_as_hms(entry, fmt::format("hrTimeInZone_{}", n));
}

}  // namespace

db::ActivityRow map_activity(const Json& entry) {
    db::ActivityRow record;
    record.activity_id = activity_id_text(entry);
    record.name = json_text(entry, "activityName");
    record.description = json_text(entry, "description");
    record.type = nested_type_key(entry, "eventType");
    record.laps = rounded_int(entry, "lapCount");
    record.sport = nested_type_key(entry, "activityType");
    record.training_load = json_f64(entry, "activityTrainingLoad");
    record.training_effect = json_f64(entry, "aerobicTrainingEffect");
    record.anaerobic_training_effect = json_f64(entry, "anaerobicTrainingEffect");
    const auto start = local_time_field(entry, "startTimeLocal");
    // Parsed and formatted again rather than copied, so the column has one format and a text that
    // does not parse becomes NULL.
    record.start_time = start ? format_local_time(*start) : std::nullopt;
    // The end is read in GMT and moved by the offset at the start: an end at 12:30 GMT with +2
    // hours is stored as 14:30. If either start time is missing, the stop time is NULL even though
    // the end is known.
    record.stop_time = shifted_text(local_time_field(entry, "endTimeGMT"), local_offset(entry));
    record.elapsed_time = seconds_field_as_hms(entry, "elapsedDuration");
    record.moving_time = seconds_field_as_hms(entry, "movingDuration");
    record.distance = km(entry, "distance");
    record.calories = rounded_int(entry, "calories");
    record.avg_hr = rounded_int(entry, "averageHR");
    record.max_hr = rounded_int(entry, "maxHR");
    record.avg_rr = json_f64(entry, "avgRespirationRate");
    record.max_rr = json_f64(entry, "maxRespirationRate");
    record.avg_cadence = rounded_int(entry, "averageRunningCadenceInStepsPerMinute");
    record.max_cadence = rounded_int(entry, "maxRunningCadenceInStepsPerMinute");
    record.avg_speed = km_per_hour(entry, "averageSpeed");
    record.max_speed = km_per_hour(entry, "maxSpeed");
    record.ascent = json_f64(entry, "elevationGain");
    record.descent = json_f64(entry, "elevationLoss");
    record.max_temperature = json_f64(entry, "maxTemperature");
    record.min_temperature = json_f64(entry, "minTemperature");
    record.start_lat = json_f64(entry, "startLatitude");
    record.start_long = json_f64(entry, "startLongitude");
    record.stop_lat = json_f64(entry, "endLatitude");
    record.stop_long = json_f64(entry, "endLongitude");
    record.hrz_1_time = hr_zone_key(entry, 1);
    record.hrz_2_time = hr_zone_key(entry, 2);
    record.hrz_3_time = hr_zone_key(entry, 3);
    record.hrz_4_time = hr_zone_key(entry, 4);
    record.hrz_5_time = hr_zone_key(entry, 5);
    // The whole entry is kept, including keys that have no column.
    record.raw_json = core::to_compact_json(entry);
    return record;
}

// `index` and `activity_id` come from the caller and are stored unchecked; together they tie the
// lap to its activity.
db::LapRow map_lap(const Json& element, std::int64_t index, std::string_view activity_id) {
    db::LapRow lap;
    lap.activity_id = std::string(activity_id);
    lap.lap = index;

    const auto start_text = json_text(element, "startTimeGMT");
    const auto start = start_text ? parse_iso_time(*start_text) : std::nullopt;
    auto elapsed = json_f64(element, "elapsedDuration");
    // "duration" stands in when "elapsedDuration" is missing or not a number. A value of 0 counts
    // as present and does not trigger this.
    if (!elapsed) {
        elapsed = json_f64(element, "duration");
    }
    if (start) {
        lap.start_time = format_local_time(*start);
        if (elapsed) {
            // The stop time is computed from start and length: 08:00:00 plus 90 seconds gives
            // 08:01:30. It needs both, while the elapsed time below is stored even when the start
            // is unknown.
            const auto stop = add_seconds(*start, *elapsed);
            lap.stop_time = stop ? format_local_time(*stop) : std::nullopt;
        }
    }
    if (elapsed) {
        lap.elapsed_time = duration_text(whole_seconds(*elapsed));
    }
    lap.moving_time = seconds_field_as_hms(element, "movingDuration");
    lap.distance = km(element, "distance");
    lap.calories = rounded_int(element, "calories");
    lap.avg_hr = rounded_int(element, "averageHR");
    lap.max_hr = rounded_int(element, "maxHR");
    lap.avg_cadence = rounded_int(element, "averageRunCadence");
    lap.max_cadence = rounded_int(element, "maxRunCadence");
    lap.avg_speed = km_per_hour(element, "averageSpeed");
    lap.max_speed = km_per_hour(element, "maxSpeed");
    lap.ascent = json_f64(element, "elevationGain");
    lap.descent = json_f64(element, "elevationLoss");
    lap.raw_json = core::to_compact_json(element);
    return lap;
}

// Changes the lap in place by parsing the texts that map_lap wrote, so 08:00 with +2 hours becomes
// 10:00. Call it once per lap: a second call would add the offset again.
void shift_lap_to_local(db::LapRow& lap, std::optional<std::chrono::milliseconds> offset) {
    const auto move = [&](std::optional<std::string>& text) {
        text = text ? shifted_text(parse_local_time(*text), offset) : std::nullopt;
    };
    move(lap.start_time);
    move(lap.stop_time);
}

}  // namespace kestova::sync
