/*
 * Reads fields from JSON objects and converts them to integers, durations and wall-clock texts.
 * Field readers look values up through member, which answers a missing key with a shared null, so
 * absence passes along as an empty optional. Floating-point values are checked against the
 * target's limits before each cast, because an out-of-range cast is undefined in C++. Times are
 * parsed by fixed character positions, and computed times are tested against the supported years
 * before they are returned or formatted.
 */
#include "sync/values.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "db/days.hpp"

namespace kestova::sync {
namespace {

using namespace std::chrono;

// The range is half open: the last accepted reading is 9999-12-31 23:59:59.999, which keeps years
// to four digits.
const LocalTime earliest = sys_days{year{0} / 1 / 1};
const LocalTime end_of_range = sys_days{year{10000} / 1 / 1};

bool in_range(LocalTime time) { return time >= earliest && time < end_of_range; }

// The number of `count` decimal digits at `pos`; none when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // Rejects a short text before the loop, which would otherwise read past its end.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "YYYY-MM-DD" then `separator` then "HH:MM:SS", the first 19 characters of `text`.
std::optional<LocalTime> parse_date_time(std::string_view text, char separator) {
    // The length test comes first so that the fixed positions after it exist. Text beyond the
    // first 19 characters is ignored here and left to the callers.
    if (text.size() < 19 || text[10] != separator || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto date = db::parse_ymd(text.substr(0, 10));
    const auto h = digits(text, 11, 2);
    const auto m = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    // Hour 24 and second 60 are refused, so a leap second gives none.
    if (!date || !h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
        return std::nullopt;
    }
    return LocalTime{sys_days{*date}} + hours{*h} + minutes{*m} + seconds{*s};
}

}  // namespace

// The result refers either into object or to one static null, so object must outlive the use of
// the reference.
const Json& member(const Json& object, std::string_view key) {
    static const Json null_value;
    if (!object.is_object()) {
        return null_value;
    }
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

// Numbers held as text, such as "12", and booleans give none; nothing is converted from another
// type.
std::optional<double> json_f64(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

std::optional<std::string> json_text(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_string()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

// Halves move away from zero: 2.5 gives 3 and -2.5 gives -3.
std::optional<std::int64_t> round_half_away(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::round(value);
    // 2^63 is exact as a double; anything at or above it, or below -2^63, does not fit.
    constexpr double limit = 9223372036854775808.0;
    if (rounded >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Strictly below, because -2^63 itself is a valid 64-bit integer.
    if (rounded < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::optional<std::int64_t> rounded_int(const Json& object, std::string_view key) {
    const auto value = json_f64(object, key);
    return value ? round_half_away(*value) : std::nullopt;
}

// NaN needs its own test, since every ordered comparison with it is false and it would reach the
// cast. Positive infinity gives the maximum.
std::uint64_t whole_seconds(double seconds) {
    if (std::isnan(seconds) || seconds <= 0.0) {
        return 0;
    }
    constexpr double limit = 18446744073709551616.0;  // 2^64
    if (seconds >= limit) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(seconds);
}

// 3725 seconds give "01:02:05": 3725 / 3600 is 1, the remaining 125 seconds hold 2 minutes, and 5
// are left.
std::string duration_text(std::uint64_t seconds) {
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::optional<std::string> seconds_field_as_hms(const Json& object, std::string_view key) {
    const auto value = json_f64(object, key);
    return value ? std::optional(duration_text(whole_seconds(*value))) : std::nullopt;
}

// Rounding happens before the conversion to seconds, so 7.5 minutes become 8 and read "00:08:00".
// A negative number reads "00:00:00".
std::optional<std::string> minutes_field_as_hms(const Json& object, std::string_view key) {
    const auto minutes = rounded_int(object, key);
    if (!minutes) {
        return std::nullopt;
    }
    return duration_text(whole_seconds(static_cast<double>(*minutes) * 60.0));
}

// A huge number saturates in rounded_int and then falls outside the supported years, so it gives
// none.
std::optional<std::string> local_millis_text(const Json& object, std::string_view key) {
    const auto millis = rounded_int(object, key);
    if (!millis) {
        return std::nullopt;
    }
    return format_local_time(LocalTime{milliseconds{*millis}});
}

// The exact length is required here because parse_date_time would accept trailing text.
std::optional<LocalTime> parse_local_time(std::string_view text) {
    if (text.size() != 19) {
        return std::nullopt;
    }
    return parse_date_time(text, ' ');
}

std::optional<LocalTime> parse_iso_time(std::string_view text) {
    auto time = parse_date_time(text, 'T');
    if (!time || text.size() == 19) {
        return time;
    }
    // A fraction: a point and at least one digit, nothing after the digits.
    if (text[19] != '.' || text.size() == 20) {
        return std::nullopt;
    }
    // The first three fraction digits form the milliseconds, and shorter fractions are padded:
    // ".5" gives 500, ".1239" gives 123. Later digits are still checked, so a trailing "Z" gives
    // none.
    int millis = 0;
    for (std::size_t i = 20; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        if (i < 23) {
            millis = millis * 10 + (text[i] - '0');
        }
    }
    for (std::size_t i = text.size(); i < 23; ++i) {
        millis *= 10;
    }
    return *time + milliseconds{millis};
}

std::optional<std::string> format_local_time(LocalTime time) {
    if (!in_range(time)) {
        return std::nullopt;
    }
    // Rounding down keeps the time within the day non-negative before 1970: one millisecond before
    // the epoch reads 1969-12-31 23:59:59.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

std::optional<LocalTime> shift(LocalTime time, milliseconds offset) {
    // Callers pass offsets of at most about ten thousand years, far from overflowing.
    const LocalTime moved = time + offset;
    return in_range(moved) ? std::optional(moved) : std::nullopt;
}

std::optional<LocalTime> add_seconds(LocalTime time, double seconds) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    // 1.2345 seconds become 1234 ms, and -1.2345 become -1234.
    const double millis = std::trunc(seconds * 1000.0);
    // Ten thousand years are about 3.2e14 ms: a longer span leaves the range whatever the start.
    constexpr double span = 4e14;
    // This bound keeps both the cast below and the addition in shift from overflowing.
    if (std::abs(millis) > span) {
        return std::nullopt;
    }
    return shift(time, milliseconds{static_cast<std::int64_t>(millis)});
}

}  // namespace kestova::sync
