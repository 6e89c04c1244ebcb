#include "sync/schedule.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/time.hpp"

namespace kestova::sync {
namespace {

using namespace std::chrono;
using core::Clock;

// The longest single wait, so that time spent suspended is noticed soon after waking.
constexpr milliseconds wait_slice{1000};

// True when `stored` is absent or unreadable, or at least `due_distance` lies between it and now.
bool long_enough_ago(system_clock::time_point now, const std::optional<std::string>& stored) {
    if (!stored) {
        return true;
    }
    const auto then = core::parse_rfc3339(*stored);
    if (!then) {
        return true;
    }
    // Whole seconds, the fraction dropped (toward zero).
    return duration_cast<seconds>(core::to_timestamp(now) - *then) >= due_distance;
}

}  // namespace

bool DueTimes::first_sync_done() const {
    return first_sync_completed_at && core::parse_rfc3339(*first_sync_completed_at).has_value();
}

bool sync_is_due(system_clock::time_point now, const DueTimes& times, bool running, bool signed_in) {
    return times.first_sync_done() && !running && signed_in && long_enough_ago(now, times.last_success_at) &&
           long_enough_ago(now, times.last_attempt_started_at);
}

TickSchedule::TickSchedule(Clock::Milliseconds first, Clock::Milliseconds period) : next_(first), period_(period) {}

void TickSchedule::taken(Clock::Milliseconds now) {
    if (now > next_ + missed_tick_tolerance) {
        // Skip what was missed: the first grid point after now.
        next_ += period_ * ((now - next_) / period_ + 1);
    } else {
        next_ += period_;
    }
}

void run_ticks(const Clock& clock, Clock::Milliseconds period, std::stop_token stop,
               const std::function<void()>& tick) {
    if (period <= Clock::Milliseconds::zero()) {
        std::fputs("sync scheduler: the tick period must be positive\n", stderr);
        std::abort();
    }
    TickSchedule schedule(clock.monotonic_now(), period);
    while (!stop.stop_requested()) {
        auto now = clock.monotonic_now();
        while (now < schedule.next_due()) {
            if (!clock.sleep_for(std::min(schedule.next_due() - now, wait_slice), stop)) {
                return;
            }
            now = clock.monotonic_now();
        }
        schedule.taken(now);
        tick();
    }
}

}  // namespace kestova::sync
