/*
 * Checks the fake clock's arithmetic and the way sleeps end on both clocks: by time passing, by a
 * manual advance or by a stop request. Sleeps that must block run in a BlockedWaiter, and the test
 * acts only once the waiter reports them as blocked.
 */
#include "core/clock.hpp"

#include <ctime>

#include <gtest/gtest.h>

#include "support/blocked_waiter.hpp"
#include "support/temp_dir.hpp"

namespace kestova::core {
namespace {

using namespace std::chrono;
using kestova::testing::BlockedWaiter;

// One hour before midnight UTC, so a small zone offset is enough to change the local date.
const sys_seconds start = sys_days{year{2025} / 3 / 1} + hours{23};

TEST(FakeClock, AutoAdvanceMovesTimeByWhatWasSlept) {
    FakeClock clock(start);
    EXPECT_TRUE(clock.sleep_for(seconds{2}));
    EXPECT_EQ(clock.utc_now(), start + seconds{2});
    EXPECT_EQ(clock.monotonic_now(), milliseconds{2000});
    EXPECT_EQ(clock.slept(), milliseconds{2000});
}

// From 23:00 on March 1, two hours east is 01:00 on March 2, while five hours west is 18:00 on
// March 1.
TEST(FakeClock, LocalDateFollowsTheOffset) {
    const FakeClock east(start, true, hours{2});
    const FakeClock west(start, true, -hours{5});
    EXPECT_EQ(east.local_date(), year{2025} / 3 / 2);
    EXPECT_EQ(west.local_date(), year{2025} / 3 / 1);
    EXPECT_EQ(east.local_now(), local_days{year{2025} / 3 / 2} + hours{1});
    EXPECT_EQ(west.local_now(), local_days{year{2025} / 3 / 1} + hours{18});
}

TEST(SystemClock, LocalTimeIsUtcShiftedByTheZone) {
    sys_seconds before;
    sys_seconds after;
    local_seconds local;
    {
        kestova::testing::ScopedEnv zone("TZ", "UTC-3");  // POSIX sign: three hours east of UTC
        // The C library keeps its zone data until tzset reads TZ again, hence this call and the
        // one after the override's scope.
        tzset();
        const auto clock = system_clock();
        // The local time has whole seconds. Unfloored, a reading of 10.9 s before a local 10 s
        // would fail the lower bound.
        before = floor<seconds>(clock->utc_now());
        local = clock->local_now();
        after = floor<seconds>(clock->utc_now());
    }
    tzset();
    EXPECT_GE(local.time_since_epoch(), before.time_since_epoch() + hours{3});
    EXPECT_LE(local.time_since_epoch(), after.time_since_epoch() + hours{3});
}

TEST(FakeClock, ManualSleepWaitsForAdvanceOrStop) {
    const auto clock = std::make_shared<FakeClock>(start, false);
    {
        BlockedWaiter sleeper([clock] { return clock->sleep_for(seconds{5}); });
        // The sleep must be waiting before time moves. If the advance came first, the sleep would
        // start from the later time and wait for five more seconds that nobody adds.
        ASSERT_TRUE(sleeper.blocked());
        clock->advance(seconds{5});
        ASSERT_TRUE(sleeper.returns_within(seconds{30}));
        EXPECT_TRUE(sleeper.result());
    }
    {
        std::stop_source stop;
        BlockedWaiter sleeper([clock, token = stop.get_token()] { return clock->sleep_for(hours{1}, token); });
        ASSERT_TRUE(sleeper.blocked());
        stop.request_stop();
        ASSERT_TRUE(sleeper.returns_within(seconds{30}));
        EXPECT_FALSE(sleeper.result());
    }
    // Only the advance moved the clock; the stopped one-hour sleep added nothing.
    EXPECT_EQ(clock->utc_now(), start + seconds{5});
}

TEST(SystemClock, SleepEndsEarlyOnStop) {
    const auto clock = system_clock();
    std::stop_source stop;
    {
        BlockedWaiter sleeper([clock, token = stop.get_token()] { return clock->sleep_for(hours{1}, token); });
        ASSERT_TRUE(sleeper.blocked());
        stop.request_stop();
        // The bound is far below the hour asked for, so returning in time shows that the stop
        // ended the sleep.
        ASSERT_TRUE(sleeper.returns_within(seconds{30}));
        EXPECT_FALSE(sleeper.result());
    }
    {
        // A stop requested before the sleep: it does not begin.
        BlockedWaiter sleeper([clock, token = stop.get_token()] { return clock->sleep_for(hours{1}, token); });
        ASSERT_TRUE(sleeper.returns_within(seconds{30}));
        EXPECT_FALSE(sleeper.result());
    }
    EXPECT_TRUE(clock->sleep_for(milliseconds{1}));
}

}  // namespace
}  // namespace kestova::core
