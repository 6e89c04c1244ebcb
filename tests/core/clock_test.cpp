/*
 * Tests a fake clock, whose time moves by sleeping or by explicit advances, and the system clock,
 * which really waits. In both, `sleep_for` returns true when the full time has passed and false
 * when a stop request ends it.
 */
#include "core/clock.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

using namespace std::chrono;

// One hour before midnight UTC, so that an offset of +2 hours reaches 01:00 on 2 March while -5
// hours gives 18:00 on 1 March.
const sys_seconds start = sys_days{year{2025} / 3 / 1} + hours{23};

TEST(FakeClock, AutoAdvanceMovesTimeByWhatWasSlept) {
    FakeClock clock(start);
    EXPECT_TRUE(clock.sleep_for(seconds{2}));
    EXPECT_EQ(clock.utc_now(), start + seconds{2});
    EXPECT_EQ(clock.monotonic_now(), milliseconds{2000});
    EXPECT_EQ(clock.slept(), milliseconds{2000});
}

TEST(FakeClock, LocalDateFollowsTheOffset) {
    const FakeClock east(start, true, hours{2});
    const FakeClock west(start, true, -hours{5});
    EXPECT_EQ(east.local_date(), year{2025} / 3 / 2);
    EXPECT_EQ(west.local_date(), year{2025} / 3 / 1);
}

TEST(FakeClock, ManualSleepWaitsForAdvanceOrStop) {
    FakeClock clock(start, false);
    std::jthread sleeper([&] { EXPECT_TRUE(clock.sleep_for(seconds{5})); });
    // `slept()` counts the request before the time has passed, which shows that the sleeper has
    // begun. Advancing earlier could leave it waiting for five seconds that nobody adds.
    while (clock.slept() < seconds{5}) {
        std::this_thread::yield();
    }
    clock.advance(seconds{5});
    sleeper.join();

    std::stop_source stop;
    std::jthread cancelled([&] { EXPECT_FALSE(clock.sleep_for(hours{1}, stop.get_token())); });
    // The stop may arrive before or during the sleep, and both must give false. The `jthread`
    // destructor then joins, while `stop` and `clock` are still alive.
    stop.request_stop();
}

TEST(SystemClock, SleepEndsEarlyOnStop) {
    const auto clock = system_clock();
    std::stop_source stop;
    stop.request_stop();
    const auto before = steady_clock::now();
    EXPECT_FALSE(clock->sleep_for(hours{1}, stop.get_token()));
    // The stop is already requested, so the one-hour sleep has to return at once. Five seconds
    // leaves room for a slow machine.
    EXPECT_LT(steady_clock::now() - before, seconds{5});
    EXPECT_TRUE(clock->sleep_for(milliseconds{1}));
}

}  // namespace
}  // namespace kestova::core
