#pragma once
// One sync run: the daily phase, then (only when it succeeded) the activities phase, the
// bookkeeping in sync_state and the finish payload handed to the run's guard.
//
// The activities phase lists the activities in pages of 50 back to two days before the newest
// stored start time (the whole twelve-month window until one activities phase has completed,
// and never entries that started before the window), then stores each listed entry in its own
// transaction, fetching laps only for activities that are new.

#include <chrono>
#include <cstdint>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "db/store.hpp"
#include "sync/run_handles.hpp"
#include "sync/sync_api.hpp"

namespace kestova::sync {

struct SyncServices;

inline constexpr std::uint32_t activity_page_size = 50;
// The listing stops once this many entries have been listed.
inline constexpr std::uint32_t activity_listing_limit = 5000;

// The whole run, ending with guard.finish(payload); the caller then releases the guard.
void run_sync(const SyncServices& services, SyncGuard& guard, const CancelFlag& cancel,
              const DaysProgressFn& days_progress, const ActivitiesProgressFn& activities_progress);

// The number of listed (selected) entries, or the error that ended the phase.
core::Result<std::uint64_t> sync_activities(db::Db& db, SyncApi& api, const CancelFlag& cancel,
                                            const ActivitiesProgressFn& on_progress, std::chrono::year_month_day today);

// Stores one activity-list entry; a new activity gets its laps from its splits.
core::Result<void> store_activity(db::Db& db, SyncApi& api, const core::Json& entry);

}  // namespace kestova::sync
