/*
 * Carries the progress and the end of a run from its worker thread to whoever watches it. The
 * emitters store each step in SharedProgress and send it as an event. SyncGuard closes the run: it
 * clears the progress, emits the finished event and then sets done through DoneSender, which wakes
 * the threads waiting in DoneReceiver.
 */
#include "sync/run_handles.hpp"

namespace kestova::sync {

std::string_view phase_name(SyncPhase phase) { return phase == SyncPhase::Days ? "days" : "activities"; }

void SharedProgress::set(std::optional<SyncProgress> progress) {
    std::scoped_lock lock(mutex_);
    value_ = progress;
}

std::optional<SyncProgress> SharedProgress::get() const {
    std::scoped_lock lock(mutex_);
    return value_;
}

bool DoneReceiver::is_done() const {
    std::scoped_lock lock(state_->mutex);
    return state_->done;
}

void DoneReceiver::wait() const {
    std::unique_lock lock(state_->mutex);
    // The predicate is tested before sleeping and after each wake-up, so a run that has already
    // ended returns at once.
    state_->changed.wait(lock, [&] { return state_->done || state_->sender_gone; });
}

DoneSender::DoneSender() : state_(std::make_shared<detail::DoneState>()) {}

DoneSender::~DoneSender() {
    if (!state_) {
        return;  // moved from
    }
    {
        std::scoped_lock lock(state_->mutex);
        state_->sender_gone = true;
    }
    state_->changed.notify_all();
}

void DoneSender::set_done() const {
    {
        // Changed under the mutex, or a waiter that had just read false could miss the
        // notification and sleep on.
        std::scoped_lock lock(state_->mutex);
        state_->done = true;
    }
    state_->changed.notify_all();
}

DaysProgressFn days_progress_emitter(std::shared_ptr<EventSink> events, std::shared_ptr<SharedProgress> progress) {
    return [events = std::move(events), progress = std::move(progress)](std::uint64_t done, std::uint64_t total,
                                                                        std::chrono::year_month_day day) {
        // Stored before the event goes out, so a listener that asks for the status finds this
        // step. total comes first in SyncProgress, unlike in the parameters.
        progress->set(SyncProgress{total, done, SyncPhase::Days});
        events->emit(progress_event, days_progress_payload(done, total, day));
    };
}

ActivitiesProgressFn activities_progress_emitter(std::shared_ptr<EventSink> events,
                                                 std::shared_ptr<SharedProgress> progress) {
    return [events = std::move(events), progress = std::move(progress)](std::uint64_t done,
                                                                        std::optional<std::uint64_t> total) {
        progress->set(SyncProgress{total, done, SyncPhase::Activities});
        events->emit(progress_event, activities_progress_payload(done, total));
    };
}

SyncGuard::SyncGuard(std::shared_ptr<EventSink> events, std::shared_ptr<SharedProgress> progress, DoneSender done)
    : events_(std::move(events)), progress_(std::move(progress)), done_(std::move(done)) {}

SyncGuard::SyncGuard(SyncGuard&& other) noexcept
    : events_(std::move(other.events_)),
      progress_(std::move(other.progress_)),
      done_(std::move(other.done_)),
      finished_(other.finished_) {
    // Moving an optional leaves it engaged around an emptied sender. The reset is what lets the
    // destructor recognise a moved-from guard and emit nothing.
    other.done_.reset();
}

SyncGuard::~SyncGuard() {
    if (!done_) {
        return;  // moved from
    }
    if (!finished_) {
        finish(finished_payload(core::fail(core::AppError::database("the sync task panicked"))));
    }
    done_->set_done();
}

void SyncGuard::finish(const Json& payload) {
    // Cleared first, so a status read on the finished event no longer shows the last step, even
    // while done is still false.
    progress_->set(std::nullopt);
    events_->emit(finished_event, payload);
    finished_ = true;
}

}  // namespace kestova::sync
