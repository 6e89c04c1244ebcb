/*
 * Checks that a HeadlessHost delivers events and posted work in the order they were queued, on one
 * thread that is not the test's, and that it answers requests for windows as a host that has none.
 */
#include "desktop/headless_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kestova::desktop {
namespace {

TEST(HeadlessHost, EventsAndPostedWorkArriveInOrderOnOneThread) {
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    // Both vectors are filled without a lock. That holds as long as the callback and the posted
    // work share one thread and the test reads after drain.
    HeadlessHost host([&](std::string_view event, const core::Json& payload) {
        seen.push_back(std::string(event) + " " + payload.dump());
        threads.push_back(std::this_thread::get_id());
    });
    std::thread other([&] {
        host.emit("sync://started", nullptr);
        host.post([&] {
            seen.push_back("answer");
            threads.push_back(std::this_thread::get_id());
        });
        host.emit("sync://finished", core::Json{{"ok", true}});
    });
    // Joined before the drain so that the three items are already queued when it starts.
    other.join();
    host.drain();
    EXPECT_EQ(seen, (std::vector<std::string>{"sync://started null", "answer", "sync://finished {\"ok\":true}"}));
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
}

TEST(HeadlessHost, HasNoWindows) {
    HeadlessHost host;
    EXPECT_FALSE(host.has_window("main"));
    EXPECT_FALSE(host.focus_window("garmin-login"));
    ExternalWindowSpec spec;
    spec.label = "garmin-login";
    // Opening and clearing report an error instead of pretending to have worked.
    EXPECT_FALSE(host.open_external_window(std::move(spec)).has_value());
    EXPECT_FALSE(host.clear_browsing_data("main").has_value());
}

}  // namespace
}  // namespace kestova::desktop
