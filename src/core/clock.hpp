#pragma once
// Clock: every reading of the time and every wait goes through one, so that schedulers, retries
// and request spacing are tested with a fake clock in milliseconds instead of by waiting.

#include <chrono>
#include <memory>
#include <stop_token>

namespace kestova::core {

class Clock {
public:
    using Milliseconds = std::chrono::milliseconds;

    virtual ~Clock() = default;

    // The current time in UTC.
    virtual std::chrono::system_clock::time_point utc_now() const = 0;
    // Today's date in the user's local time zone.
    virtual std::chrono::year_month_day local_date() const = 0;
    // The wall-clock time in the user's local time zone, whole seconds (names of backup files).
    // The default reads the system's zone for utc_now().
    virtual std::chrono::local_seconds local_now() const;
    // A monotonic reading that keeps counting while the machine is suspended; only differences
    // between two readings mean anything.
    virtual Milliseconds monotonic_now() const = 0;
    // The same reading at the clock's full resolution, for spacing that must not come out a
    // fraction of a millisecond short. Clocks that count whole milliseconds need not override it.
    virtual std::chrono::nanoseconds monotonic_now_precise() const { return monotonic_now(); }
    // Waits for `duration`, or less when `stop` is requested first. Returns false when the wait
    // was ended by `stop`, true when it ran its full length.
    virtual bool sleep_for(Milliseconds duration, std::stop_token stop = {}) const = 0;
};

// The machine's own clock: system time, the local time zone and CLOCK_BOOTTIME.
std::shared_ptr<const Clock> system_clock();

// A manual clock for tests. Time moves only when a test advances it or when a wait "sleeps":
// with `auto_advance` every sleep returns at once and moves the clock on by the time waited;
// without it a sleep blocks until another thread advances the clock far enough (or stop).
class FakeClock final : public Clock {
public:
    // `local_offset` is the local time zone's offset from UTC, for local_date().
    explicit FakeClock(std::chrono::system_clock::time_point start, bool auto_advance = true,
                       std::chrono::minutes local_offset = std::chrono::minutes{0});
    ~FakeClock() override;

    std::chrono::system_clock::time_point utc_now() const override;
    std::chrono::year_month_day local_date() const override;
    std::chrono::local_seconds local_now() const override;
    Milliseconds monotonic_now() const override;
    bool sleep_for(Milliseconds duration, std::stop_token stop = {}) const override;

    // Moves both the UTC time and the monotonic reading on, waking sleepers that are due.
    void advance(Milliseconds duration);
    // Sets the UTC time alone, as a change of the system clock would; monotonic time stays.
    void set_utc_now(std::chrono::system_clock::time_point now);
    // The total time that sleeps have asked for so far.
    Milliseconds slept() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestova::core
