#pragma once
// The scheduler's rules, apart from what they act on: the due rule over the stored sync times,
// and the tick grid. A tick every 900 s, the first at once, on a fixed grid: a tick taken late
// moves the next one to the first grid point after now, so missed ticks are skipped, never run
// in a burst.
//
// Intervals are measured on Clock::monotonic_now, which counts time the machine spent suspended;
// waits are cut into short slices so that a wake-up after a suspend is noticed promptly.

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "core/clock.hpp"

namespace kestova::sync {

inline constexpr std::chrono::seconds scheduler_period{900};
inline constexpr std::chrono::seconds due_distance{21'600};
// A tick taken later than this after its due time counts as missed.
inline constexpr std::chrono::milliseconds missed_tick_tolerance{5};

// The sync_state times the due rule reads, as stored (RFC 3339 text, or absent).
struct DueTimes {
    std::optional<std::string> first_sync_completed_at;
    std::optional<std::string> last_success_at;
    std::optional<std::string> last_attempt_started_at;

    // first_sync_completed_at is present and readable.
    bool first_sync_done() const;
};

// Due when the first sync has completed, no sync runs, the user is signed in, and at least six
// hours (whole seconds) have passed since the last success and since the last attempt. A time
// that does not parse counts as absent; a time after `now` is not due.
bool sync_is_due(std::chrono::system_clock::time_point now, const DueTimes& times, bool running, bool signed_in);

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

}  // namespace kestova::sync
