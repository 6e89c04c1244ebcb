#include "sync/manager.hpp"

#include <algorithm>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/logging.hpp"
#include "fakes/garmin_year.hpp"
#include "fakes/sync_harness.hpp"
#include "sync/scheduler.hpp"

namespace kestova::sync {
namespace {

using namespace std::chrono;

// Holds every run in its profile request for a while, so that it is still running meanwhile.
void slow_profile(fakes::SyncHarness& h, milliseconds delay = milliseconds{400}) {
    h.server.add_fault({fakes::Fault::Kind::Slow, "/userprofile-service/", -1, 200, delay, {}});
}

// Both iterators must come from the same names() result, so it is kept in a local. The cast turns
// the signed count into the unsigned type that the tests compare with.
std::size_t count_of(const fakes::SyncHarness& h, std::string_view name) {
    const auto names = h.events->names();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), name));
}

// The loser of the race is not refused: both calls succeed and report a running sync, and only the
// event counts show that they share one run. The profile delay keeps the first run alive long
// enough for the second call to find it.
TEST(SyncManager, ConcurrentStartsMakeOneRun) {
    fakes::SyncHarness h;
    h.sign_in();
    fakes::install_year(h.server, h.today(), 1);
    slow_profile(h);
    ASSERT_TRUE(h.manager.status(*h.db));  // the database exists before the race
    auto first = std::async(std::launch::async, [&] { return h.manager.start(h.services()); });
    auto second = std::async(std::launch::async, [&] { return h.manager.start(h.services()); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->running && b->running);
    EXPECT_TRUE(h.manager.is_running());
    h.manager.wait();
    EXPECT_FALSE(h.manager.is_running());
    EXPECT_EQ(count_of(h, "sync://started"), 1U);
    EXPECT_EQ(count_of(h, "sync://finished"), 1U);

    // A start after the finished run makes a new one.
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(count_of(h, "sync://started"), 2U);
}

// The run is still held in its profile request when start returns, before any progress has been
// set, so the status has running true and no progress.
TEST(SyncManager, RightAfterAStartTheStatusShowsNoProgress) {
    fakes::SyncHarness h;
    h.sign_in();
    slow_profile(h);
    ASSERT_TRUE(h.manager.status(*h.db));
    auto started = h.manager.start(h.services());
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->running);
    EXPECT_EQ(started->progress, std::nullopt);
    h.manager.wait();
}

// An empty garmin.db (a run that hit a full disk left it): the start's status read must not fail
// on the missing tables while the run, held in its profile request, has not opened the writer yet.
TEST(SyncManager, StartOnAnEmptyFileMigratesItForTheStatus) {
    fakes::SyncHarness h;
    h.sign_in();
    fakes::install_year(h.server, h.today(), 1);
    std::ofstream(h.db_path).close();
    slow_profile(h);
    auto started = h.manager.start(h.services());
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_TRUE(started->running);
    EXPECT_EQ(started->row_counts.daily_summary, 0);
    h.manager.wait();
    EXPECT_EQ(core::to_compact_json(h.events->events().back().payload), R"({"ok":true})");
}

// Refusals come in two forms. A missing sign-in or a failing credential read gives an error, while
// a hold or an earlier shutdown gives a successful result whose status has running false. Callers
// therefore have to look at running even when start succeeds.
TEST(SyncManager, RefusedStartsEmitNothing) {
    fakes::SyncHarness h;
    // Not signed in: an error, nothing emitted.
    auto signed_out = h.manager.start(h.services());
    ASSERT_FALSE(signed_out);
    EXPECT_EQ(signed_out.error().kind(), core::AppError::Kind::NotSignedIn);

    // The token store failing: its error.
    h.credentials->fail(fakes::MemoryCredentialStore::Operation::Read, "access", "locked");
    // A new token store over the same credentials makes this start reach the failing read.
    SyncServices uncached = h.services();
    uncached.token_store = std::make_shared<garmin::KeychainTokenStore>(h.credentials);
    auto failing = h.manager.start(uncached);
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().kind(), core::AppError::Kind::Keychain);
    h.credentials->stop_failing();

    h.sign_in();
    {
        // The hold blocks starts for as long as it lives, so the inner scope releases it before
        // stop and shutdown are tried.
        const SyncHold hold = h.manager.hold();
        auto held = h.manager.start(h.services());
        ASSERT_TRUE(held);
        EXPECT_FALSE(held->running);
    }
    EXPECT_TRUE(h.events->events().empty());

    h.manager.stop();  // nothing in the slot: returns at once
    h.manager.shutdown();
    auto after_exit = h.manager.start(h.services());
    ASSERT_TRUE(after_exit);
    EXPECT_FALSE(after_exit->running);
    EXPECT_TRUE(h.events->events().empty());
}

// The cancel arrives while the profile request is being held, before any day is stored. That is
// why is_running is still true straight after shutdown, the last event carries the Cancelled error
// and sync_days stays empty.
TEST(SyncManager, ShutdownCancelsTheRunWithoutWaiting) {
    fakes::SyncHarness h;
    h.sign_in();
    fakes::install_year(h.server, h.today(), 1);
    slow_profile(h);
    ASSERT_TRUE(h.manager.start(h.services()));
    h.manager.shutdown();
    EXPECT_TRUE(h.manager.is_running());  // it did not wait
    h.manager.wait();
    EXPECT_EQ(core::to_compact_json(h.events->events().back().payload),
              R"({"ok":false,"error":{"kind":"Cancelled","message":"Cancelled"}})");
    EXPECT_EQ(h.count("sync_days"), 0);
}

class SchedulerTick : public ::testing::Test {
protected:
    void SetUp() override {
        core::add_log_sink(log);
        h.sign_in();
        fakes::install_year(h.server, h.today(), 1);
    }
    void TearDown() override { core::remove_log_sink(log); }

    // Passes the same text for both of the last two arguments of the upsert. A failed assertion
    // here returns from this helper only; the calling test goes on, marked as failed.
    void store(std::string_view key, std::string_view value) {
        ASSERT_TRUE(h.db->write([&](db::Connection& c) { return db::upsert_sync_state(c, key, value, value); }));
    }

    // The scheduler's latest record; a run the tick started logs records of its own after it.
    std::string last_scheduler_log() {
        const auto lines = log->last_formatted();
        const auto tick = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
            return line.find("sync scheduler tick") != std::string::npos;
        });
        return tick == lines.rend() ? "" : *tick;
    }

    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log = [] {
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        sink->set_pattern("%n %l %v");
        return sink;
    }();
    fakes::SyncHarness h;
};

TEST_F(SchedulerTick, NeverStartsTheFirstSync) {
    scheduler_tick(h.manager, h.services());
    EXPECT_EQ(last_scheduler_log(),
              "kestova_lib::sync::manager info sync scheduler tick: due=false signed_in=true "
              "running=false first_sync_done=false\n");
    EXPECT_TRUE(h.events->events().empty());
}

TEST_F(SchedulerTick, StartsWhenSixHoursHavePassed) {
    store(db::first_sync_completed_at_key, "2025-02-01T00:00:00Z");
    store(db::last_success_at_key, "2025-03-01T06:00:01Z");  // 21,599 s before the clock's noon
    scheduler_tick(h.manager, h.services());
    EXPECT_TRUE(h.events->events().empty());

    h.clock->advance(seconds{1});
    scheduler_tick(h.manager, h.services());
    EXPECT_EQ(last_scheduler_log(),
              "kestova_lib::sync::manager info sync scheduler tick: due=true signed_in=true "
              "running=false first_sync_done=true\n");
    h.manager.wait();
    EXPECT_EQ(h.events->names().front(), "sync://started");
    EXPECT_EQ(core::to_compact_json(h.events->events().back().payload), R"({"ok":true})");
}

TEST_F(SchedulerTick, FailuresAreLogged) {
    store(db::first_sync_completed_at_key, "2025-02-01T00:00:00Z");
    h.credentials->fail(fakes::MemoryCredentialStore::Operation::Read, "access", "locked");
    SyncServices uncached = h.services();
    uncached.token_store = std::make_shared<garmin::KeychainTokenStore>(h.credentials);
    scheduler_tick(h.manager, uncached);
    EXPECT_EQ(last_scheduler_log(),
              "kestova_lib::sync::manager warning sync scheduler tick failed: Keychain error: locked\n");
    EXPECT_TRUE(h.events->events().empty());
}

TEST_F(SchedulerTick, TheSchedulerTicksAtOnceThenEveryPeriod) {
    auto clock = std::make_shared<core::FakeClock>(fakes::sync_test_start, false);
    SyncServices services = h.services();
    services.clock = clock;
    const auto ticks = [&] {
        std::size_t count = 0;
        for (const auto& line : log->last_formatted(16)) {
            count += line.find("sync scheduler tick: due=false") != std::string::npos;
        }
        return count;
    };
    // Polls what the scheduler thread does; a bound only ends a test that already failed.
    const auto wait_until = [](const auto& reached) {
        const auto deadline = steady_clock::now() + seconds{30};
        while (!reached() && steady_clock::now() < deadline) {
            std::this_thread::sleep_for(milliseconds{1});
        }
        return reached();
    };
    // The loop waits in slices of at most one second: slept() counts the waits it has begun.
    {
        std::jthread scheduler = start_sync_scheduler(h.manager, services);
        ASSERT_TRUE(wait_until([&] { return clock->slept() == seconds{1}; }));
        EXPECT_EQ(ticks(), 1U);  // the first tick at once, before the first wait
        clock->advance(seconds{899});
        // Woken at 899 s, the loop waits again without a tick.
        ASSERT_TRUE(wait_until([&] { return clock->slept() == seconds{2}; }));
        EXPECT_EQ(ticks(), 1U);
        clock->advance(seconds{1});
        ASSERT_TRUE(wait_until([&] { return clock->slept() == seconds{3}; }));
        EXPECT_EQ(ticks(), 2U);               // the tick at 900 s, before the next wait
    }                                         // stopping the thread ends the loop
    EXPECT_TRUE(h.events->events().empty());  // never the first sync
}

}  // namespace
}  // namespace kestova::sync
