#include "platform/clock_source.hpp"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kestova::platform {
namespace {

using namespace std::chrono;

// Sets the process's time zone for the life of the object, then puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

TEST(ClockSource, LocalTimeFollowsTheZoneAndItsSummerTime) {
    const sys_seconds winter = sys_days{2025y / January / 15} + 12h;
    const sys_seconds summer = sys_days{2025y / July / 15} + 12h;
    // One second before and at the spring change in Central Europe (01:00 UTC, last Sunday of March).
    const sys_seconds before_change = sys_days{2025y / March / 30} + 1h - 1s;
    const sys_seconds after_change = sys_days{2025y / March / 30} + 1h;
    struct Case {
        const char* zone;
        sys_seconds moment;
        seconds offset;
    };
    const Case cases[] = {
        {"UTC0", winter, 0s},
        {"EST5", summer, -5h},
        {"<+0530>-5:30", winter, 5h + 30min},
        {"CET-1CEST,M3.5.0,M10.5.0/3", winter, 1h},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, 2h},
        {"CET-1CEST,M3.5.0,M10.5.0/3", before_change, 1h},
        {"CET-1CEST,M3.5.0,M10.5.0/3", after_change, 2h},
    };
    for (const auto& c : cases) {
        const TimeZone zone(c.zone);
        const auto local = to_local_time(c.moment);
        ASSERT_TRUE(local) << c.zone;
        EXPECT_EQ(local->time_since_epoch() - c.moment.time_since_epoch(), c.offset)
            << c.zone << " at " << c.moment.time_since_epoch().count();
    }
}

TEST(ClockSource, TimeSinceBootCountsAtLeastTheMonotonicTimeAndMovesOn) {
    const auto monotonic = steady_clock::now().time_since_epoch();
    const auto first = time_since_boot();
    // Suspended time counts too, so it is never behind the monotonic clock.
    EXPECT_GE(first, monotonic);
    std::this_thread::sleep_for(20ms);
    EXPECT_GE(time_since_boot() - first, 20ms);
}

}  // namespace
}  // namespace kestova::platform
