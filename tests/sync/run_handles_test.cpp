/*
 * Checks the objects a sync run uses to report to the rest of the program. Emitters store the
 * latest progress and send it as an event; SyncGuard clears that progress, sends one finished
 * event and only then signals done, even if the run never called finish. DoneReceiver lets other
 * threads wait for that signal.
 */
#include "sync/run_handles.hpp"

#include <gtest/gtest.h>

#include "fakes/recording_event_sink.hpp"
#include "support/blocked_waiter.hpp"

namespace kestova::sync {
namespace {

using namespace std::chrono;

// Shared pointers, because the emitters and the guard use the same sink and progress that the test
// reads afterwards.
struct Handles {
    std::shared_ptr<fakes::RecordingEventSink> events = std::make_shared<fakes::RecordingEventSink>();
    std::shared_ptr<SharedProgress> progress = std::make_shared<SharedProgress>();
};

TEST(RunHandles, EmittersSetProgressAndSendTheirPayloads) {
    Handles h;
    const auto days = days_progress_emitter(h.events, h.progress);
    const auto activities = activities_progress_emitter(h.events, h.progress);

    days(1, 365, year{2025} / 3 / 1);
    // SyncProgress lists the total first, while the emitters take the done count first.
    EXPECT_EQ(h.progress->get(), (SyncProgress{365, 1, SyncPhase::Days}));
    activities(0, std::nullopt);
    // An unknown total stays empty here and becomes null in the payload, so the key is always
    // sent.
    EXPECT_EQ(h.progress->get(), (SyncProgress{std::nullopt, 0, SyncPhase::Activities}));
    activities(3, 120);

    const auto events = h.events->events();
    ASSERT_EQ(events.size(), 3U);
    for (const auto& event : events) {
        EXPECT_EQ(event.name, "sync://progress");
    }
    EXPECT_EQ(core::to_compact_json(events[0].payload), R"({"phase":"days","done":1,"total":365,"day":"2025-03-01"})");
    EXPECT_EQ(core::to_compact_json(events[1].payload), R"({"phase":"activities","done":0,"total":null})");
    EXPECT_EQ(core::to_compact_json(events[2].payload), R"({"phase":"activities","done":3,"total":120})");
}

// Run once with finish called and once without, where the guard's destructor must report the
// failure itself.
TEST(RunHandles, GuardFinishesOnceAndSignalsDoneAfterTheEvent) {
    for (const bool finish : {true, false}) {
        Handles h;
        // Set beforehand so that the later check can tell that the guard cleared it.
        h.progress->set(SyncProgress{10, 5, SyncPhase::Days});
        std::optional<DoneReceiver> done;
        // Starts as true so that the test also fails if the event hook never runs.
        bool done_at_event = true;
        h.events->on_event([&](const fakes::RecordedEvent&) { done_at_event = done->is_done(); });
        {
            DoneSender sender;
            done = sender.receiver();
            SyncGuard guard(h.events, h.progress, std::move(sender));
            // The moved-from guard is destroyed too and must stay silent, or there would be two
            // finished events.
            SyncGuard moved = std::move(guard);
            if (finish) {
                moved.finish(finished_payload({}));
            }
            // Calling finish does not signal done; that waits until the guard is destroyed.
            EXPECT_FALSE(done->is_done());
        }
        EXPECT_TRUE(done->is_done());
        EXPECT_FALSE(done_at_event);
        EXPECT_EQ(h.progress->get(), std::nullopt);
        const auto events = h.events->events();
        ASSERT_EQ(events.size(), 1U) << finish;
        EXPECT_EQ(events[0].name, "sync://finished");
        EXPECT_EQ(
            core::to_compact_json(events[0].payload),
            finish ? R"({"ok":true})"
                   : R"({"ok":false,"error":{"kind":"Database","message":"Database error: the sync task panicked"}})");
    }
}

TEST(RunHandles, WaitersWakeOnDoneOrWhenTheSenderGoes) {
    for (const bool set_done : {true, false}) {
        SCOPED_TRACE(set_done ? "set done" : "sender gone");
        // An optional, so that the sender can be destroyed while the waiter is still blocked.
        std::optional<DoneSender> sender(std::in_place);
        const DoneReceiver done = sender->receiver();
        kestova::testing::BlockedWaiter waiter([done] { done.wait(); });
        ASSERT_TRUE(waiter.blocked());
        if (set_done) {
            sender->set_done();
        } else {
            sender.reset();
        }
        ASSERT_TRUE(waiter.returns_within(seconds{30}));
        // Both cases wake the waiter, but a vanished sender does not count as done, so callers can
        // tell them apart.
        EXPECT_EQ(done.is_done(), set_done);
    }
}

TEST(RunHandles, FinishedPayloadCarriesTheErrorJson) {
    EXPECT_EQ(core::to_compact_json(finished_payload(core::fail(core::AppError::cancelled()))),
              R"({"ok":false,"error":{"kind":"Cancelled","message":"Cancelled"}})");
    // The kind given to connect is passed on as it is, and the message gets no prefix.
    EXPECT_EQ(core::to_compact_json(finished_payload(core::fail(core::AppError::connect("Io", "disk full")))),
              R"({"ok":false,"error":{"kind":"Io","message":"disk full"}})");
}

}  // namespace
}  // namespace kestova::sync
