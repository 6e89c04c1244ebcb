#include "sync/scheduler.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/logging.hpp"
#include "core/time.hpp"
#include "db/writes.hpp"
#include "garmin/token_store.hpp"
#include "sync/manager.hpp"

namespace kestova::sync {
namespace {

using namespace std::chrono;
using core::Clock;

constexpr std::string_view log_target = "kestova_lib::sync::manager";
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
    const auto elapsed = duration_cast<seconds>(core::to_timestamp(now) - *then);
    return elapsed >= due_distance;
}

}  // namespace

bool sync_is_due(system_clock::time_point now, const DueTimes& times, bool running, bool signed_in) {
    const bool first_sync_done =
        times.first_sync_completed_at && core::parse_rfc3339(*times.first_sync_completed_at).has_value();
    return first_sync_done && !running && signed_in && long_enough_ago(now, times.last_success_at) &&
           long_enough_ago(now, times.last_attempt_started_at);
}

core::Result<bool> check_sync_due(db::Db& db, garmin::TokenStore& token_store, bool running, const Clock& clock) {
    const auto now = clock.utc_now();
    auto auth = garmin::token_status(token_store);
    if (!auth) {
        return core::fail(auth.error());
    }
    DueTimes times;
    auto read = db.read([&](db::Connection& connection) -> core::Result<void> {
        for (const auto& [key, target] : {
                 std::pair{db::first_sync_completed_at_key, &times.first_sync_completed_at},
                 std::pair{db::last_success_at_key, &times.last_success_at},
                 std::pair{db::last_attempt_started_at_key, &times.last_attempt_started_at},
             }) {
            auto value = db::get_sync_state(connection, key);
            if (!value) {
                return core::fail(value.error());
            }
            *target = std::move(*value);
        }
        return {};
    });
    if (!read) {
        return core::fail(read.error());
    }
    const bool due = sync_is_due(now, times, running, auth->signed_in);
    const bool first_sync_done =
        times.first_sync_completed_at && core::parse_rfc3339(*times.first_sync_completed_at).has_value();
    core::logger(log_target)
        ->info("sync scheduler tick: due={} signed_in={} running={} first_sync_done={}", due, auth->signed_in,
               running, first_sync_done);
    return due;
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

void scheduler_tick(SyncManager& manager, const SyncServices& services) {
    const auto log = core::logger(log_target);
    try {
        const bool running = manager.is_running();
        auto due = check_sync_due(*services.db, *services.token_store, running, *services.clock);
        if (!due) {
            log->warn("sync scheduler tick failed: {}", due.error().message());
            return;
        }
        if (!*due) {
            return;
        }
        if (auto started = manager.start(services); !started) {
            log->warn("sync scheduler could not start a sync");
        }
    } catch (const std::exception& error) {
        log->warn("sync scheduler tick panicked: {}", error.what());
    }
}

std::jthread start_sync_scheduler(SyncManager manager, SyncServices services, Clock::Milliseconds period) {
    return std::jthread([manager = std::move(manager), services = std::move(services), period](
                            std::stop_token stop) mutable {
        run_ticks(*services.clock, period, stop, [&] { scheduler_tick(manager, services); });
    });
}

}  // namespace kestova::sync
