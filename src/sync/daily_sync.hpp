#pragma once
// The daily phase, the first of every run. It checks that the signed-in profile owns the local
// data, then fetches, newest first, every day of the last 365 that is not final yet (today and
// yesterday on every run) and stores each day's rows with its sync_days row in one
// transaction: "final" when the day was two or more days old, else "provisional". Resting heart
// rate comes in 28-day windows. It also records the run's attempt in sync_state: start, finish,
// success or last error; when that record cannot be written the phase fails with the write's
// error only if it had none of its own.
//
// Database work takes the writer for one step at a time, never across a Garmin request.

#include <chrono>
#include <cstdint>

#include "core/app_error.hpp"
#include "db/store.hpp"
#include "sync/run_handles.hpp"
#include "sync/sync_api.hpp"

namespace kestova::sync {

inline constexpr int sync_window_days = 365;
inline constexpr int resting_hr_window_days = 28;

// The number of days worked on, or the error that ended the phase (Cancelled at a day's start;
// AccountMismatch when the local data belongs to another profile, with nothing written).
// A bookkeeping write of sync_state that failed after the attempt had its outcome: logged, so
// that it is never lost; the caller still reports the attempt's own failure.
void log_unrecorded_outcome(const core::AppError& write_error);

core::Result<std::uint64_t> sync_daily_data(db::Db& db, SyncApi& api, const CancelFlag& cancel,
                                            const DaysProgressFn& on_day, std::chrono::year_month_day today);

}  // namespace kestova::sync
