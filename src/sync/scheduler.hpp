#pragma once
// The background scheduler: a tick every 900 s, the first at once, on a fixed grid (a tick taken
// late moves the next one to the first grid point after now, so missed ticks are skipped, never
// run in a burst). Each tick asks whether a sync is due and starts one through the manager.
// It never starts the first sync: that one is the user's.
//
// Intervals are measured on Clock::monotonic_now, which counts time the machine spent suspended;
// waits are cut into short slices so that a wake-up after a suspend is noticed promptly.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"

namespace kestova::garmin {
class TokenStore;
}

namespace kestova::sync {

class SyncManager;
struct SyncServices;

inline constexpr std::chrono::seconds scheduler_period{900};
inline constexpr std::chrono::seconds due_distance{21'600};
// A tick taken later than this after its due time counts as missed.
inline constexpr std::chrono::milliseconds missed_tick_tolerance{5};

// The sync_state times the due rule reads, as stored (RFC 3339 text, or absent).
struct DueTimes {
    std::optional<std::string> first_sync_completed_at;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_attempt_started_at;
};

// Due when the first sync has completed, no sync runs, the user is signed in, and at least six
// hours (whole seconds) have passed since the last success and since the last attempt. A time
// that does not parse counts as absent; a time after `now` is not due.
bool sync_is_due(std::chrono::system_clock::time_point now, const DueTimes& times, bool running, bool signed_in);

// The due rule over the token store and the database's read connection, with its log line.
core::Result<bool> check_sync_due(db::Db& db, garmin::TokenStore& token_store, bool running,
                                  const core::Clock& clock);

// The fixed grid of ticks, on monotonic time.
class TickSchedule {
public:
    TickSchedule(core::Clock::Milliseconds first, core::Clock::Milliseconds period);

    core::Clock::Milliseconds next_due() const { return next_; }
    // Records that the due tick was taken at `now` (not before next_due()).
    void taken(core::Clock::Milliseconds now);

private:
    core::Clock::Milliseconds next_;
    core::Clock::Milliseconds period_;
};

// Runs `tick` on the grid until `stop` is requested; each tick ends before the next wait.
// A zero or negative period is a programming error and ends the process.
void run_ticks(const core::Clock& clock, core::Clock::Milliseconds period, std::stop_token stop,
               const std::function<void()>& tick);

// One scheduler tick: the due check, then a start when due. Failures are logged, never raised.
void scheduler_tick(SyncManager& manager, const SyncServices& services);

// The scheduler loop on a thread of its own, until the returned thread is stopped or destroyed.
std::jthread start_sync_scheduler(SyncManager manager, SyncServices services,
                                  core::Clock::Milliseconds period = scheduler_period);

}  // namespace kestova::sync
