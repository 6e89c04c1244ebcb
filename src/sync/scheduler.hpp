#pragma once
// The background scheduler: on every tick of the grid (schedule.hpp) it asks whether a sync is
// due and starts one through the manager. It never starts the first sync: that one is the
// user's. Every failure is logged and the next tick tries again.

#include <thread>

#include "core/clock.hpp"
#include "sync/schedule.hpp"

namespace kestova::sync {

class SyncManager;
struct SyncServices;

// One scheduler tick: the due check, then a start when due.
void scheduler_tick(SyncManager& manager, const SyncServices& services);

// The scheduler loop on a thread of its own, until the returned thread is stopped or destroyed.
std::jthread start_sync_scheduler(SyncManager manager, SyncServices services,
                                  core::Clock::Milliseconds period = scheduler_period);

}  // namespace kestova::sync
