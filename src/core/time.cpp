#include "core/time.hpp"

#include <fmt/format.h>

namespace kestova::core {
namespace {

using namespace std::chrono;

bool in_writable_range(year y) { return y >= year{0} && y <= year{9999}; }

// Reads `count` ASCII digits at `pos`; none when any of them is not a digit.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    // Checked before any indexing, so a successful read also proves to the caller that the text
    // reaches pos + count.
    if (pos + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::string> format_with(Timestamp moment, bool with_fraction) {
    // Rounding down rather than towards zero keeps instants before 1970 on their own day: one
    // microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    if (!date.ok() || !in_writable_range(date.year())) {
        return std::nullopt;
    }
    const hh_mm_ss<microseconds> time{moment - day};
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   time.hours().count(), time.minutes().count(), time.seconds().count());
    const long long micros = time.subseconds().count();
    if (with_fraction && micros != 0) {
        // 250000 microseconds are written .250, 250001 are written .250001.
        if (micros % 1'000 == 0) {
            text += fmt::format(".{:03}", micros / 1'000);
        } else {
            text += fmt::format(".{:06}", micros);
        }
    }
    text += 'Z';
    return text;
}

}  // namespace

std::optional<std::string> format_rfc3339_seconds(Timestamp moment) { return format_with(moment, false); }

std::optional<std::string> format_rfc3339(Timestamp moment) { return format_with(moment, true); }

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
    const auto y = digits(text, 0, 4);
    const auto mo = digits(text, 5, 2);
    const auto d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2);
    const auto mi = digits(text, 14, 2);
    const auto s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s || text[4] != '-' || text[7] != '-' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const char separator = text[10];
    if (separator != 'T' && separator != 't' && separator != ' ') {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // RFC 3339 allows a leap second (60); it is read as the last second of the minute.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) {
        return std::nullopt;
    }

    std::size_t pos = 19;
    microseconds fraction{0};
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        long long value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (pos - start < 6) {
                value = value * 10 + (text[pos] - '0');
            }
            ++pos;
        }
        const std::size_t count = pos - start;
        if (count == 0) {
            return std::nullopt;
        }
        for (std::size_t i = count; i < 6; ++i) {
            value *= 10;
        }
        fraction = microseconds{value};
    }

    minutes offset{0};
    if (pos == text.size()) {
        return std::nullopt;
    }
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const auto oh = digits(text, pos + 1, 2);
        const auto om = digits(text, pos + 4, 2);
        if (!oh || !om || text[pos + 3] != ':' || *oh > 23 || *om > 59) {
            return std::nullopt;
        }
        offset = hours{*oh} + minutes{*om};
        if (text[pos] == '-') {
            offset = -offset;
        }
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }

    const int second = *s == 60 ? 59 : *s;
    return Timestamp{sys_days{date}} + hours{*h} + minutes{*mi} + seconds{second} + fraction - offset;
}

}  // namespace kestova::core
