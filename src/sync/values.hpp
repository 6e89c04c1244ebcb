#pragma once
// Conversions from Garmin JSON values to column values, shared by the activity and the daily
// mappings. None of them fails: a missing key, a value of another JSON type or a number that
// cannot be represented gives an absent value. Numbers never reach an undefined conversion:
// integers saturate at their type's limits and non-finite reals give none (or 0 seconds).
//
// Garmin's local and GMT times carry no zone: they are kept as LocalTime, a plain time point
// whose clock reading is the text's, and are written back as "YYYY-MM-DD HH:MM:SS".

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kestova::sync {

using core::Json;

// A wall-clock reading of years 0000 to 9999, in milliseconds.
using LocalTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The member `key` of `object`; null when `object` is not an object or lacks the key.
const Json& member(const Json& object, std::string_view key);

// A JSON number as a double (integers to the nearest double); none for any other value.
std::optional<double> json_f64(const Json& object, std::string_view key);
// A JSON string's text; none for any other value.
std::optional<std::string> json_text(const Json& object, std::string_view key);
// json_f64 rounded half away from zero, saturating at the signed 64-bit limits; none when
// absent or not finite.
std::optional<std::int64_t> rounded_int(const Json& object, std::string_view key);

// The same rules on a plain double.
std::optional<std::int64_t> round_half_away(double value);
// Whole seconds, truncated toward zero: negative values and NaN give 0, values beyond the
// unsigned 64-bit range its maximum.
std::uint64_t whole_seconds(double seconds);

// "HH:MM:SS", each part at least two digits, hours as many as needed (360000 s: "100:00:00").
std::string duration_text(std::uint64_t seconds);
// duration_text of the key's number of seconds; none when absent or not a number.
std::optional<std::string> seconds_field_as_hms(const Json& object, std::string_view key);
// duration_text of the key's number of minutes, first rounded to whole minutes.
std::optional<std::string> minutes_field_as_hms(const Json& object, std::string_view key);
// The key's milliseconds since 1970-01-01 00:00:00 as "YYYY-MM-DD HH:MM:SS"; none when absent
// or outside years 0000 to 9999.
std::optional<std::string> local_millis_text(const Json& object, std::string_view key);

// Reads exactly "YYYY-MM-DD HH:MM:SS"; none for any other text or a date that does not exist.
std::optional<LocalTime> parse_local_time(std::string_view text);
// Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction of a second (".d..."): milliseconds are
// kept, finer digits dropped.
std::optional<LocalTime> parse_iso_time(std::string_view text);
// "YYYY-MM-DD HH:MM:SS", the fraction dropped; none outside years 0000 to 9999.
std::optional<std::string> format_local_time(LocalTime time);
// `time` moved by `offset`; none when the result leaves years 0000 to 9999.
std::optional<LocalTime> shift(LocalTime time, std::chrono::milliseconds offset);
// `time` plus a number of seconds taken as whole milliseconds (truncated toward zero); none
// when the number is not finite or the result leaves years 0000 to 9999.
std::optional<LocalTime> add_seconds(LocalTime time, double seconds);

}  // namespace kestova::sync
