#pragma once
// The background scheduler: on every tick of the grid (schedule.hpp) it asks whether a sync is
// due and starts one through the manager. It never starts the first sync: that one is the
// user's. Every failure is logged and the next tick tries again.

#include <thread>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "sync/schedule.hpp"

namespace kestova::garmin {
class TokenStore;
}

namespace kestova::sync {

class SyncManager;
struct SyncServices;

// The due rule over the token store and the database's read connection, with its log line.
core::Result<bool> check_sync_due(db::Db& db, garmin::TokenStore& token_store, bool running, const core::Clock& clock);

// One scheduler tick: the due check, then a start when due.
void scheduler_tick(SyncManager& manager, const SyncServices& services);

// The scheduler loop on a thread of its own, until the returned thread is stopped or destroyed.
std::jthread start_sync_scheduler(SyncManager manager, SyncServices services,
                                  core::Clock::Milliseconds period = scheduler_period);

}  // namespace kestova::sync
