/*
 * Checks the helpers that turn JSON fields and texts into numbers, durations and clock times. JSON
 * input is mostly wrapped by object_with under the key "k", which the helpers then look up. Fields
 * that are missing or of the wrong type give an empty optional. Numbers that are too large either
 * saturate, as in rounding and durations, or give nothing, as in clock times and shifts, and the
 * cases fix which applies where.
 */
#include "sync/values.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestova::sync {
namespace {

using namespace std::chrono;

Json object_with(Json value) { return Json{{"k", std::move(value)}}; }

TEST(Values, JsonNumbersAndTexts) {
    EXPECT_EQ(json_f64(object_with(12345), "k"), 12345.0);
    // This is the largest unsigned 64-bit integer, which a signed read would turn negative. A
    // double cannot hold it exactly, but both sides round to the same value, 2^64.
    EXPECT_EQ(json_f64(object_with(18446744073709551615ULL), "k"), 18446744073709551615.0);
    EXPECT_EQ(json_f64(object_with(-2.5), "k"), -2.5);
    // Nothing is coerced: a text of digits, true or an array holding one number does not count as
    // a number.
    for (const Json& other : {Json("12345"), Json(true), Json(nullptr), Json::array({1}), Json::object()}) {
        EXPECT_FALSE(json_f64(object_with(other), "k")) << other;
        EXPECT_FALSE(rounded_int(object_with(other), "k")) << other;
    }
    EXPECT_FALSE(json_f64(Json::array({1}), "k"));  // not an object
    EXPECT_FALSE(json_f64(object_with(1), "missing"));
    EXPECT_EQ(json_text(object_with("abc"), "k"), "abc");
    EXPECT_FALSE(json_text(object_with(5), "k"));
}

TEST(Values, RoundingIsHalfAwayFromZeroAndSaturates) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    // The halves tell this rule from rounding to even, which would turn -2.5 into -2. The literal
    // 9223372036854775807.0 is really 2^63, one above max, so it must be clamped before any cast.
    // Infinities and NaN give nothing instead of a limit.
    const struct {
        double in;
        std::optional<std::int64_t> out;
    } cases[] = {
        {47.5, 48},
        {-2.5, -3},
        {140.5, 141},
        {0.4999999, 0},
        {-0.5, -1},
        {12345.0, 12345},
        {1e300, max},
        {-1e300, min},
        {9223372036854775807.0, max},
        {-9223372036854775808.0, min},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
    }
}

TEST(Values, DurationsTruncateAndSaturate) {
    // Hours do not wrap at a day: 400000 seconds are 111 hours (399600) plus 6 minutes 40.
    // Negative and NaN input count as zero. 1e300 stops at the largest unsigned 64-bit number of
    // seconds, hence the odd 00:15 at the end.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {3725, "01:02:05"},
        {3725.9, "01:02:05"},
        {360000, "100:00:00"},
        {400000, "111:06:40"},
        {27000.9, "07:30:00"},
        {-5, "00:00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"},
        {1e300, "5124095576030431:00:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duration_text(whole_seconds(c.seconds)), c.text) << c.seconds;
    }
    EXPECT_EQ(seconds_field_as_hms(object_with(600.7), "k"), "00:10:00");
    EXPECT_FALSE(seconds_field_as_hms(object_with("600"), "k"));
}

TEST(Values, MinutesAreRoundedFirst) {
    // Rounding happens on whole minutes, so 90.5 becomes 91 and then 01:31:00, not 01:30:30. For
    // 1e300 the step from minutes to seconds has to saturate as well, or it would wrap around.
    const struct {
        Json minutes;
        std::optional<std::string> text;
    } cases[] = {
        {45, "00:45:00"},
        {0, "00:00:00"},
        {90.4, "01:30:00"},
        {90.5, "01:31:00"},
        {-5, "00:00:00"},
        {nullptr, std::nullopt},
        {1e300, "5124095576030431:00:15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minutes_field_as_hms(object_with(c.minutes), "k"), c.text) << c.minutes;
    }
}

TEST(Values, MillisecondsAsClockText) {
    EXPECT_EQ(local_millis_text(object_with(1'700'000'000'000LL), "k"), "2023-11-14 22:13:20");
    // Times before 1970 round down to the earlier second and keep a valid clock time.
    EXPECT_EQ(local_millis_text(object_with(-1000), "k"), "1969-12-31 23:59:59");
    // The fraction is rounded first: 999.6 ms becomes 1000 and carries into the next second, 21
    // instead of 20.
    EXPECT_EQ(local_millis_text(object_with(1'700'000'000'999.6), "k"), "2023-11-14 22:13:21");
    EXPECT_FALSE(local_millis_text(object_with(1e300), "k"));
    // This fits a 64-bit integer but lies millions of years before 1970, so the date range needs
    // its own check.
    EXPECT_FALSE(local_millis_text(object_with(-1e17), "k"));
    EXPECT_FALSE(local_millis_text(object_with("1700000000000"), "k"));
}

TEST(Values, LocalTimesParseOnlyTheWholeFormat) {
    const auto t = parse_local_time("2025-03-01 07:15:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, sys_days{year{2025} / 3 / 1} + hours{7} + minutes{15});
    EXPECT_EQ(format_local_time(*t), "2025-03-01 07:15:00");
    // Each text breaks one point: separator, fraction, a day that does not exist, hour 24, missing
    // seconds, a leading space, and no text at all.
    for (const char* bad : {"2025-03-01T07:15:00", "2025-03-01 07:15:00.0", "2025-02-30 07:15:00",
                            "2025-03-01 24:00:00", "2025-03-01 07:15", " 2025-03-01 07:15:00", ""}) {
        EXPECT_FALSE(parse_local_time(bad)) << bad;
    }
}

TEST(Values, IsoTimesKeepMilliseconds) {
    const LocalTime base = sys_days{year{2025} / 3 / 1} + hours{6} + minutes{15};
    EXPECT_EQ(parse_iso_time("2025-03-01T06:15:00"), base);
    EXPECT_EQ(parse_iso_time("2025-03-01T06:15:00.0"), base);
    // The digits are a decimal fraction, so .25 means 250 ms, not 25. Digits past the third are
    // cut off, not rounded: .1239 gives 123.
    EXPECT_EQ(parse_iso_time("2025-03-01T06:15:00.25"), base + milliseconds{250});
    EXPECT_EQ(parse_iso_time("2025-03-01T06:15:00.1239"), base + milliseconds{123});
    for (const char* bad : {"2025-03-01 06:15:00", "2025-03-01T06:15:00.", "2025-03-01T06:15:00.1Z"}) {
        EXPECT_FALSE(parse_iso_time(bad)) << bad;
    }
}

TEST(Values, ShiftsStayInsideTheRange) {
    // One hour before the end of year 9999: 59 more minutes still fit, while a full hour would
    // reach year 10000 and gives nothing.
    const LocalTime t = sys_days{year{9999} / 12 / 31} + hours{23};
    EXPECT_EQ(format_local_time(*shift(t, minutes{59})), "9999-12-31 23:59:00");
    EXPECT_FALSE(shift(t, hours{1}));
    EXPECT_FALSE(add_seconds(t, 1e300));
    EXPECT_FALSE(add_seconds(t, std::numeric_limits<double>::infinity()));
    // 999.9 ms is cut to 999, so a fraction never rounds up into the next second.
    EXPECT_EQ(add_seconds(t, 0.9999), t + milliseconds{999});
    EXPECT_EQ(add_seconds(t, -1.5), t - milliseconds{1500});
}

}  // namespace
}  // namespace kestova::sync
