#include "sync/sync_run.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/logging.hpp"
#include "fakes/garmin_year.hpp"
#include "fakes/sync_harness.hpp"

namespace kestova::sync {
namespace {

// The disk fills up at the first write of `key` (an insert or an update; deletions still pass).
void fail_writes_of(fakes::SyncHarness& h, std::string_view key) {
    for (const char* event : {"INSERT", "UPDATE"}) {
        const auto created = h.db->write([&](db::Connection& c) {
            return c.execute(
                fmt::format("CREATE TRIGGER full_{0} BEFORE {0} ON sync_state WHEN NEW.key = '{1}' "
                            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                            event, key));
        });
        ASSERT_TRUE(created) << created.error().message();
    }
}

// A run whose record of its outcome cannot be written: the failure is logged, never dropped,
// and the run reports its own error when it has one, else the write's.
TEST(RunBookkeeping, AnOutcomeThatCannotBeRecordedIsLoggedAndTheRunsOwnErrorReported) {
    const std::string unrecorded =
        "kestova_lib::sync::manager warning sync: could not record the attempt: Database error: database or disk is "
        "full\n";
    const struct {
        const char* name;
        std::optional<fakes::Fault> fault;
        std::string_view failing_key;
        const char* finished;
        bool daily_recorded;  // the daily phase's end is in the record
    } cases[] = {
        {"a failed profile request", fakes::Fault::status_of(404, "/userprofile-service/", -1),
         db::last_attempt_finished_at_key,
         R"({"ok":false,"error":{"kind":"Garmin","message":"Garmin returned 404: Not Found"}})", false},
        {"a failed day", fakes::Fault::of_kind(fakes::Fault::Kind::MalformedJson, "/usersummary-service/", -1),
         db::last_attempt_finished_at_key,
         R"({"ok":false,"error":{"kind":"Http","message":"Network error: response was malformed"}})", false},
        {"a failed activities phase", fakes::Fault::status_of(404, "/activitylist-service/", -1), db::last_error_key,
         R"({"ok":false,"error":{"kind":"Garmin","message":"Garmin returned 404: Not Found"}})", true},
        {"a success", std::nullopt, db::last_attempt_finished_at_key,
         R"({"ok":false,"error":{"kind":"Database","message":"Database error: database or disk is full"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::SyncHarness h;
        h.sign_in();
        fakes::install_year(h.server, h.today(), 1);
        if (c.fault) h.server.add_fault(*c.fault);
        fail_writes_of(h, c.failing_key);
        const auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        log->set_pattern("%n %l %v");
        core::add_log_sink(log);
        ASSERT_TRUE(h.sync_to_end());
        core::remove_log_sink(log);

        ASSERT_FALSE(h.events->events().empty());
        EXPECT_EQ(core::to_compact_json(h.events->events().back().payload), c.finished);
        const auto lines = log->last_formatted(64);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), unrecorded), 1) << fmt::format("{}", fmt::join(lines, ""));
        // The step that failed wrote none of its keys.
        EXPECT_EQ(h.state(db::last_attempt_finished_at_key).has_value(), c.daily_recorded);
        EXPECT_EQ(h.state(db::last_error_key), std::nullopt);
    }
}

}  // namespace
}  // namespace kestova::sync
