/*
 * Supplies the real clock, which reads system and platform time, and a fake one whose time moves
 * only when told to. system_clock() hands out one shared real clock. FakeClock keeps its times in
 * a State guarded by one mutex, so one thread can block in sleep_for() while another calls
 * advance() to release it.
 */
#include "core/clock.hpp"

#include <condition_variable>
#include <mutex>

#include "platform/clock_source.hpp"

namespace kestova::core {
namespace {

std::chrono::year_month_day date_of(std::chrono::system_clock::time_point moment) {
    // floor rounds toward the past, so a moment one second before the 1970 epoch falls on 31
    // December 1969 and not on 1 January.
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(moment)};
}

// `moment` in the system's local time zone; UTC when the zone cannot be read.
std::chrono::local_seconds local_time_of(std::chrono::system_clock::time_point moment) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    return platform::to_local_time(seconds).value_or(std::chrono::local_seconds{seconds.time_since_epoch()});
}

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point utc_now() const override { return std::chrono::system_clock::now(); }

    std::chrono::year_month_day local_date() const override {
        const auto local = platform::to_local_time(std::chrono::floor<std::chrono::seconds>(utc_now()));
        if (!local) return date_of(utc_now());
        return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(*local)};
    }

    Milliseconds monotonic_now() const override {
        return std::chrono::duration_cast<Milliseconds>(monotonic_now_precise());
    }

    std::chrono::nanoseconds monotonic_now_precise() const override { return platform::time_since_boot(); }

    bool sleep_for(Milliseconds duration, std::stop_token stop) const override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies `wake`, and the predicate stays false, so only the timeout or a stop
        // request ends the wait. The result is true only when no stop was requested by the time
        // the wait is over.
        return !wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
    }
};

}  // namespace

std::chrono::local_seconds Clock::local_now() const { return local_time_of(utc_now()); }

std::shared_ptr<const Clock> system_clock() {
    // Built on the first call; C++ makes that initialisation thread-safe.
    static const auto clock = std::make_shared<const SystemClock>();
    return clock;
}

struct FakeClock::State {
    mutable std::mutex mutex;
    mutable std::condition_variable_any changed;
    std::chrono::system_clock::time_point utc;
    Milliseconds monotonic{0};
    // Sum of the durations asked of sleep_for(); advance() does not add to it.
    Milliseconds slept{0};
    bool auto_advance;
    std::chrono::minutes local_offset;
};

FakeClock::FakeClock(std::chrono::system_clock::time_point start, bool auto_advance, std::chrono::minutes local_offset)
    : state_(std::make_unique<State>()) {
    state_->utc = start;
    state_->auto_advance = auto_advance;
    state_->local_offset = local_offset;
}

// Defined here because unique_ptr can delete a State only where the type is complete.
FakeClock::~FakeClock() = default;

std::chrono::system_clock::time_point FakeClock::utc_now() const {
    std::scoped_lock lock(state_->mutex);
    return state_->utc;
}

std::chrono::year_month_day FakeClock::local_date() const {
    std::scoped_lock lock(state_->mutex);
    // The offset is added before the cut to a day: 23:30 UTC with an offset of 60 minutes gives
    // the next date.
    return date_of(state_->utc + state_->local_offset);
}

std::chrono::local_seconds FakeClock::local_now() const {
    std::scoped_lock lock(state_->mutex);
    const auto local = std::chrono::floor<std::chrono::seconds>(state_->utc + state_->local_offset);
    return std::chrono::local_seconds{local.time_since_epoch()};
}

Clock::Milliseconds FakeClock::monotonic_now() const {
    std::scoped_lock lock(state_->mutex);
    return state_->monotonic;
}

bool FakeClock::sleep_for(Milliseconds duration, std::stop_token stop) const {
    std::unique_lock lock(state_->mutex);
    // Counted before the stop check, so a sleep that is refused or cut short still adds its full
    // duration.
    state_->slept += duration;
    if (stop.stop_requested()) {
        return false;
    }
    // In this mode the sleep does not block: both clocks jump by the duration and the caller goes
    // on at once.
    if (state_->auto_advance) {
        state_->utc += duration;
        state_->monotonic += duration;
        state_->changed.notify_all();
        return true;
    }
    // Due on the monotonic time, so set_utc_now() cannot end a sleep. From 1000 ms, a sleep of 300
    // ms is due at 1300: advance(200) leaves it waiting and a further advance(100) ends it. A stop
    // before then returns false.
    const Milliseconds due = state_->monotonic + duration;
    return state_->changed.wait(lock, stop, [&] { return state_->monotonic >= due; });
}

void FakeClock::advance(Milliseconds duration) {
    {
        std::scoped_lock lock(state_->mutex);
        state_->utc += duration;
        state_->monotonic += duration;
    }
    // Notified after the lock is released, so woken sleepers can take the mutex at once. All are
    // woken because each checks its own due time.
    state_->changed.notify_all();
}

void FakeClock::set_utc_now(std::chrono::system_clock::time_point now) {
    std::scoped_lock lock(state_->mutex);
    // Moves the wall time alone, like a user changing the system clock; the monotonic time stays,
    // so no sleeper needs waking.
    state_->utc = now;
}

Clock::Milliseconds FakeClock::slept() const {
    std::scoped_lock lock(state_->mutex);
    return state_->slept;
}

}  // namespace kestova::core
