/*
 * Checks when an automatic sync is due and how the tick loop keeps time. sync_is_due is a pure
 * rule over stored times and two flags, TickSchedule works out the next point on a fixed grid, and
 * run_ticks joins that grid to a clock and a stop token. Fake clocks keep real time out of the
 * results.
 */
#include "sync/schedule.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestova::sync {
namespace {

using namespace std::chrono;

// Noon UTC, so the six-hour limit of 21,600 s falls exactly on 06:00:00Z in the cases below.
const sys_seconds now = sys_days{year{2025} / 3 / 1} + hours{12};
const std::string done_before = "2025-02-01T00:00:00Z";

TEST(Schedule, DueRule) {
    const struct {
        const char* name;
        // In order: first completed sync, last success, last attempt. An unreadable first time
        // blocks the sync, whereas an unreadable success or attempt counts as absent.
        DueTimes times;
        bool running;
        bool signed_in;
        bool due;
    } cases[] = {
        {"no first sync", {std::nullopt, std::nullopt, std::nullopt}, false, true, false},
        {"unreadable first sync", {"yesterday", std::nullopt, std::nullopt}, false, true, false},
        {"first sync done, nothing else", {done_before, std::nullopt, std::nullopt}, false, true, true},
        {"running", {done_before, std::nullopt, std::nullopt}, true, true, false},
        {"signed out", {done_before, std::nullopt, std::nullopt}, false, false, false},
        {"success 21599 s ago", {done_before, "2025-03-01T06:00:01Z", std::nullopt}, false, true, false},
        {"success 21599.9 s ago", {done_before, "2025-03-01T06:00:00.1Z", std::nullopt}, false, true, false},
        {"success 21600 s ago", {done_before, "2025-03-01T06:00:00Z", std::nullopt}, false, true, true},
        {"attempt 21599 s ago", {done_before, "2025-03-01T00:00:00Z", "2025-03-01T06:00:01Z"}, false, true, false},
        {"attempt 21600 s ago, offset form",
         {done_before, std::nullopt, "2025-03-01T07:00:00+01:00"},
         false,
         true,
         true},
        {"unreadable success and attempt", {done_before, "soon", "2025-03-01 junk"}, false, true, true},
        {"success in the future", {done_before, "2025-03-01T18:00:00Z", std::nullopt}, false, true, false},
        {"space and lower-case t forms",
         {"2025-02-01 00:00:00Z", "2025-03-01t05:00:00Z", std::nullopt},
         false,
         true,
         true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sync_is_due(now, c.times, c.running, c.signed_in), c.due) << c.name;
    }
}

// Grid points are 1,000 ms plus multiples of 900,000 ms, so a late tick never shifts the ones
// after it.
TEST(Schedule, LateTicksSkipToTheGrid) {
    TickSchedule schedule(milliseconds{1000}, seconds{900});
    EXPECT_EQ(schedule.next_due(), milliseconds{1000});
    schedule.taken(milliseconds{1005});  // within the tolerance: on the grid
    EXPECT_EQ(schedule.next_due(), milliseconds{901'000});
    schedule.taken(milliseconds{901'006});  // late, but the next grid point is still ahead
    EXPECT_EQ(schedule.next_due(), milliseconds{1'801'000});
    schedule.taken(hours{1} + milliseconds{1'801'500});  // woke an hour late
    // The tick came at 5,401,500 ms, just past point 6 at 5,401,000, so point 7 at 6,301,000 is
    // next.
    EXPECT_EQ(schedule.next_due(), milliseconds{1000} + seconds{900} * 7);
}

TEST(Schedule, TicksRunAtOnceThenOnTheGridSkippingMissedOnes) {
    core::FakeClock clock(now);
    std::vector<milliseconds> ticks;
    std::stop_source stop;
    run_ticks(clock, seconds{900}, stop.get_token(), [&] {
        ticks.push_back(clock.monotonic_now());
        if (ticks.size() == 2) {
            // Moves the clock from 900 s to 4,500 s; the points at 1,800, 2,700 and 3,600 s get no
            // ticks of their own.
            clock.advance(hours{1});  // a long tick, or the machine asleep
        }
        if (ticks.size() == 4) {
            // The loop runs on this thread, so only a stop from inside a tick lets run_ticks
            // return.
            stop.request_stop();
        }
    });
    EXPECT_EQ(ticks, (std::vector<milliseconds>{seconds{0}, seconds{900}, seconds{4500}, seconds{5400}}));
}

TEST(Schedule, StopEndsTheWait) {
    // This clock does not move by itself, so only the stop can end the wait.
    core::FakeClock clock(now, false);
    std::stop_source stop;
    int ticks = 0;
    std::jthread loop([&] { run_ticks(clock, seconds{900}, stop.get_token(), [&] { ++ticks; }); });
    // A non-zero value means the first tick is over and the loop has begun to wait.
    while (clock.slept() == milliseconds{0}) {
        std::this_thread::yield();
    }
    stop.request_stop();
    // Joining first makes it sound to read the plain int that the other thread wrote.
    loop.join();
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace kestova::sync
