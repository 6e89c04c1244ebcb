/*
 * Runs a thread that, on each tick, reads the sign-in state and the stored sync times, applies the
 * due rule and starts a sync through the manager when it holds. Failures end in a log line, so the
 * thread goes on to the next tick.
 */
#include "sync/scheduler.hpp"

#include <exception>

#include "core/app_error.hpp"
#include "core/logging.hpp"
#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "garmin/token_store.hpp"
#include "sync/manager.hpp"

namespace kestova::sync {
namespace {

constexpr std::string_view log_target = "kestova_lib::sync::manager";

// The due rule over the token store and the database's read connection, with its log line.
core::Result<bool> check_sync_due(db::Db& db, garmin::TokenStore& token_store, bool running, const core::Clock& clock) {
    const auto now = clock.utc_now();
    auto auth = garmin::token_status(token_store);
    if (!auth) {
        return core::fail(auth.error());
    }
    auto record = db.read([](db::Connection& connection) { return db::read_sync_state(connection); });
    if (!record) {
        return core::fail(record.error());
    }
    const DueTimes times{std::move(record->first_sync_completed_at), std::move(record->last_success_at),
                         std::move(record->last_attempt_started_at)};
    // Both times must be six hours (21600 s) old. With a success yesterday and a failed attempt at
    // 10:00:00, a tick at 15:59:59 finds 21599 s and is not due; at 16:00:00 it is.
    const bool due = sync_is_due(now, times, running, auth->signed_in);
    core::logger(log_target)
        ->info("sync scheduler tick: due={} signed_in={} running={} first_sync_done={}", due, auth->signed_in, running,
               times.first_sync_done());
    return due;
}

}  // namespace

void scheduler_tick(SyncManager& manager, const SyncServices& services) {
    const auto log = core::logger(log_target);
    core::Result<bool> due = false;
    // An exception that left the tick would leave the thread function too and end the process.
    try {
        due = check_sync_due(*services.db, *services.token_store, manager.is_running(), *services.clock);
    } catch (const std::exception& error) {
        log->warn("sync scheduler tick panicked: {}", error.what());
        return;
    }
    // Tests whether the check itself worked; the answer is read with *due below.
    if (!due) {
        log->warn("sync scheduler tick failed: {}", due.error().message());
        return;
    }
    if (!*due) {
        return;
    }
    // start() decides again under its own lock, so a run or hold that arrived since the check
    // yields a plain status, not a second run.
    try {
        // A status that shows a run already under way is dropped like any other.
        if (!manager.start(services)) {
            log->warn("sync scheduler could not start a sync");
        }
    } catch (const std::exception&) {
        log->warn("sync scheduler could not start a sync");
    }
}

std::jthread start_sync_scheduler(SyncManager manager, SyncServices services, core::Clock::Milliseconds period) {
    // The thread keeps its own manager handle, which shares state with the caller's. Destroying
    // the returned jthread requests stop and joins, so a tick in progress is completed first.
    return std::jthread(
        [manager = std::move(manager), services = std::move(services), period](std::stop_token stop) mutable {
            run_ticks(*services.clock, period, stop, [&] { scheduler_tick(manager, services); });
        });
}

}  // namespace kestova::sync
