#pragma once
// The small pieces through which one sync run is cancelled, reports progress and ends:
//   CancelFlag      shared by the manager and the run; the run reads it at its cancel points
//   Done channel    a latest-value channel of one boolean, set once when the run's guard goes
//   SyncRun         what the manager keeps of a run: its cancel flag and done receiver
//   SharedProgress  the running sync's progress, read by the status record
//   SyncGuard       owned by the run: emits sync://finished, then marks the run done
//   the two progress emitters the phases call
// At the end of every run sync://finished is emitted before done reads true.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/json.hpp"
#include "sync/events.hpp"

namespace kestova::sync {

enum class SyncPhase { Days, Activities };

// "days" or "activities".
std::string_view phase_name(SyncPhase phase);

struct SyncProgress {
    std::optional<std::uint64_t> total;  // none while the activity list is still being read
    std::uint64_t done = 0;
    SyncPhase phase = SyncPhase::Days;

    friend bool operator==(const SyncProgress&, const SyncProgress&) = default;
};

class SharedProgress {
public:
    void set(std::optional<SyncProgress> progress);
    std::optional<SyncProgress> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<SyncProgress> value_;
};

// A cancel request shared by every copy; false at creation.
class CancelFlag {
public:
    void cancel() const { flag_->store(true); }
    bool is_cancelled() const { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

namespace detail {
struct DoneState {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool sender_gone = false;
};
}  // namespace detail

class DoneReceiver {
public:
    bool is_done() const;
    // Waits until done reads true or the sender is gone, with no time limit.
    void wait() const;

private:
    friend class DoneSender;
    explicit DoneReceiver(std::shared_ptr<detail::DoneState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::DoneState> state_;
};

class DoneSender {
public:
    DoneSender();
    DoneSender(DoneSender&&) noexcept = default;
    DoneSender& operator=(DoneSender&&) = delete;
    DoneSender(const DoneSender&) = delete;
    ~DoneSender();  // a sender that goes away releases every waiter

    DoneReceiver receiver() const { return DoneReceiver(state_); }
    void set_done() const;

private:
    std::shared_ptr<detail::DoneState> state_;
};

struct SyncRun {
    CancelFlag cancel;
    DoneReceiver done;
};

// What the phases call as they go.
using DaysProgressFn = std::function<void(std::uint64_t done, std::uint64_t total, std::chrono::year_month_day day)>;
using ActivitiesProgressFn = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

DaysProgressFn days_progress_emitter(std::shared_ptr<EventSink> events, std::shared_ptr<SharedProgress> progress);
ActivitiesProgressFn activities_progress_emitter(std::shared_ptr<EventSink> events,
                                                 std::shared_ptr<SharedProgress> progress);

// Owned by the run from its start to its end.
class SyncGuard {
public:
    SyncGuard(std::shared_ptr<EventSink> events, std::shared_ptr<SharedProgress> progress, DoneSender done);
    SyncGuard(SyncGuard&& other) noexcept;
    SyncGuard& operator=(SyncGuard&&) = delete;
    SyncGuard(const SyncGuard&) = delete;
    // A run that ends without finish() reports the Database error "the sync task panicked".
    // Then done becomes true.
    ~SyncGuard();

    // Clears the progress and emits sync://finished with `payload`. Called once per run.
    void finish(const Json& payload);

private:
    std::shared_ptr<EventSink> events_;
    std::shared_ptr<SharedProgress> progress_;
    std::optional<DoneSender> done_;
    bool finished_ = false;
};

}  // namespace kestova::sync
