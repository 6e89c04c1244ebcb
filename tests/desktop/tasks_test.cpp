#include "desktop/tasks.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>

namespace kestova::desktop {
namespace {

using namespace std::chrono_literals;

TEST(TaskRunner, AWaitingTaskDoesNotHoldUpTheNext) {
    TaskRunner runner;
    std::promise<void> second_ran;
    auto second = second_ran.get_future();
    std::latch first_waits(1);
    std::promise<bool> first_saw_second;
    auto first = first_saw_second.get_future();
    // The first task waits until the second has run: on a runner that served one task at a
    // time this would never end.
    runner.spawn([&] {
        first_waits.count_down();
        first_saw_second.set_value(second.wait_for(10s) == std::future_status::ready);
    });
    first_waits.wait();
    runner.spawn([&] { second_ran.set_value(); });
    ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(first.get());
}

TEST(TaskRunner, BeyondItsBoundTasksQueueAndStillRun) {
    TaskRunner runner(1);
    std::promise<int> results[3];
    for (int i = 0; i < 3; ++i) {
        runner.spawn([&results, i] { results[i].set_value(i); });
    }
    for (int i = 0; i < 3; ++i) {
        auto result = results[i].get_future();
        ASSERT_EQ(result.wait_for(20s), std::future_status::ready);
        EXPECT_EQ(result.get(), i);
    }
}

TEST(TaskRunner, AThrowingTaskLeavesTheRunnerWorking) {
    TaskRunner runner(1);
    runner.spawn([] { throw std::runtime_error("boom"); });
    std::promise<void> ran;
    runner.spawn([&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(20s), std::future_status::ready);
}

TEST(RunGuarded, GivesTheValueOrTheFailureText) {
    EXPECT_EQ(run_guarded([] { return 7; }), TaskOutcome<int>(7));
    EXPECT_EQ(run_guarded([]() -> int { throw std::runtime_error("disk on fire"); }).error(), "disk on fire");
    EXPECT_EQ(run_guarded([]() -> int { throw 1; }).error(), "the task panicked");
    EXPECT_TRUE(run_guarded([] {}).has_value());
}

}  // namespace
}  // namespace kestova::desktop
