#pragma once
// RFC 3339 timestamps in UTC, the one form of time the program stores and sends.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestova::core {

// Microsecond precision: 64-bit nanoseconds would end in the year 2262, and a timestamp must
// reach every year that RFC 3339 can write (0000 to 9999).
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The current time of `now` (a system clock reading) as a Timestamp.
inline Timestamp to_timestamp(std::chrono::system_clock::time_point now) {
    return std::chrono::floor<std::chrono::microseconds>(now);
}

// "2025-01-02T03:04:05Z": whole seconds (any fraction is dropped), zone letter Z.
// Years outside 0000..9999 cannot be written in RFC 3339: none is returned for them.
std::optional<std::string> format_rfc3339_seconds(Timestamp moment);

// As above, with a fraction only when the instant has one: 3 digits when it is whole
// milliseconds, else 6.
std::optional<std::string> format_rfc3339(Timestamp moment);

// Reads any RFC 3339 date-time: YYYY-MM-DD, "T", "t" or a blank, HH:MM:SS, an optional fraction
// (digits beyond microseconds are dropped), then "Z", "z" or a numeric offset ±HH:MM. The result is in UTC.
std::optional<Timestamp> parse_rfc3339(std::string_view text);

}  // namespace kestova::core
