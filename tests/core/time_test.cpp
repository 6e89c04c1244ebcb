/*
 * Checks the RFC 3339 formatters and parser against instants built from calendar fields in UTC.
 * The formatting tests fix the number of fraction digits and the range of years; the parsing tests
 * expect equivalent spellings to give one instant and malformed ones to give no value.
 */
#include "core/time.hpp"

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

using namespace std::chrono;

Timestamp at(int y, unsigned m, unsigned d, int h, int mi, int s, microseconds fraction = {}) {
    return Timestamp{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{mi} + seconds{s} + fraction;
}

TEST(Rfc3339, FormatsWholeSecondsAndTheFewestFractionDigits) {
    const Timestamp moment = at(2025, 1, 2, 3, 4, 5);
    // The fraction is dropped, not rounded: 999 ms still gives second 05.
    EXPECT_EQ(format_rfc3339_seconds(moment + milliseconds{999}), "2025-01-02T03:04:05Z");
    EXPECT_EQ(format_rfc3339(moment), "2025-01-02T03:04:05Z");
    // A nonzero fraction takes three digits if whole milliseconds suffice, otherwise six.
    EXPECT_EQ(format_rfc3339(moment + milliseconds{120}), "2025-01-02T03:04:05.120Z");
    EXPECT_EQ(format_rfc3339(moment + microseconds{5}), "2025-01-02T03:04:05.000005Z");
}

TEST(Rfc3339, YearsBeyondFourDigitsCannotBeWritten) {
    EXPECT_EQ(format_rfc3339(at(9999, 12, 31, 23, 59, 59)), "9999-12-31T23:59:59Z");
    EXPECT_FALSE(format_rfc3339(at(10000, 1, 1, 0, 0, 0)));
    EXPECT_FALSE(format_rfc3339_seconds(at(-1, 12, 31, 0, 0, 0)));
}

TEST(Rfc3339, ParsesEveryFormIntoUtc) {
    const Timestamp expected = at(2025, 1, 2, 3, 4, 5);
    const struct {
        const char* text;
        Timestamp value;
    } cases[] = {
        {"2025-01-02T03:04:05Z", expected},
        {"2025-01-02t03:04:05z", expected},
        {"2025-01-02 03:04:05Z", expected},
        {"2025-01-02T05:04:05+02:00", expected},
        {"2025-01-01T23:34:05-03:30", expected},
        {"2025-01-02T03:04:05.5Z", expected + milliseconds{500}},
        {"2025-01-02T03:04:05.123456789Z", expected + microseconds{123456}},
    };
    // Offsets are subtracted: 23:34:05-03:30 on 1 January passes midnight to 03:04:05Z on the 2nd.
    // Digits past microseconds are cut, so .123456789 gives 123456.
    for (const auto& c : cases) {
        EXPECT_EQ(parse_rfc3339(c.text), c.value) << c.text;
    }
}

TEST(Rfc3339, RejectsMalformedTexts) {
    for (const char* text : {"", "2025-01-02", "2025-01-02T03:04:05", "2025-02-30T00:00:00Z", "2025-01-02T24:00:00Z",
                             "2025-01-02T03:04:05.Z", "2025-01-02T03:04:05Zx", "2025-01-02X03:04:05Z",
                             "2025-01-02T03:04:05+0200", "20x5-01-02T03:04:05Z"}) {
        EXPECT_FALSE(parse_rfc3339(text)) << text;
    }
}

}  // namespace
}  // namespace kestova::core
