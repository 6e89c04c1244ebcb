#pragma once
// One sync run: the daily phase, then (only when it succeeded) the activities phase, the
// bookkeeping in sync_state and the finish payload handed to the run's guard.
//
// The activities phase lists the activities in pages of 50 back to two days before the newest
// stored start time (the whole twelve-month window until one activities phase has completed,
// and never entries that started before the window), then stores each listed entry in its own
// transaction, fetching laps only for activities that are new.

#include "sync/run_handles.hpp"
#include "sync/sync_api.hpp"

namespace kestova::sync {

struct SyncServices;

// The whole run, ending with guard.finish(payload); the caller then releases the guard.
void run_sync(const SyncServices& services, SyncGuard& guard, const CancelFlag& cancel,
              const DaysProgressFn& days_progress, const ActivitiesProgressFn& activities_progress);

}  // namespace kestova::sync
