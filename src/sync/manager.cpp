/*
 * Starts, watches and ends sync runs through one State that the copies of a manager share. start()
 * decides under the slot lock, puts the run's cancel flag and done receiver in the slot and gives
 * the matching guard to a worker thread. Destroying that guard marks the run done, which is what
 * wait(), stop() and is_running() look at.
 */
#include "sync/manager.hpp"

#include <exception>

#include "core/logging.hpp"
#include "garmin/token_store.hpp"
#include "sync/sync_run.hpp"

namespace kestova::sync {

struct SyncManager::State {
    std::shared_ptr<SharedProgress> progress = std::make_shared<SharedProgress>();
    std::mutex slot_mutex;
    std::optional<SyncRun> run;
    // The thread of the run in the slot. Joined before the next run starts (by then it has
    // ended) and when the manager goes; a run still going is cancelled first.
    std::jthread worker;
    // Shared ownership lets a SyncHold outlive the manager and still count down.
    std::shared_ptr<std::atomic<std::size_t>> holds = std::make_shared<std::atomic<std::size_t>>(0);
    std::atomic<bool> shutting_down{false};

    ~State() {
        // Must come before the members go: destroying worker joins its thread, and without the
        // flag that would last until the run ended by itself.
        if (run) {
            run->cancel.cancel();
        }
    }
};

SyncHold::SyncHold(std::shared_ptr<std::atomic<std::size_t>> holds) : holds_(std::move(holds)) { ++*holds_; }

SyncHold::~SyncHold() {
    // Null after a move, so one hold() is counted down once.
    if (holds_) {
        --*holds_;
    }
}

SyncManager::SyncManager() : state_(std::make_shared<State>()) {}

core::Result<SyncStatus> SyncManager::start(const SyncServices& services) {
    {
        std::unique_lock slot(state_->slot_mutex);
        // hold() raises the count without this lock, but sign-out then calls stop(), which takes
        // it. Either the hold is seen here, or the new run is in the slot before stop() looks and
        // is cancelled.
        const bool refused = *state_->holds > 0 || state_->shutting_down;
        const bool running = state_->run && !state_->run->done.is_done();
        if (!refused && !running) {
            auto auth = garmin::token_status(*services.token_store);
            if (!auth) {
                return core::fail(auth.error());
            }
            if (!auth->signed_in) {
                return core::fail(core::AppError::not_signed_in());
            }
            state_->progress->set(std::nullopt);
            services.events->emit(started_event, nullptr);

            DoneSender done;
            // The receiver is taken before done moves into the guard, since the move leaves this
            // sender without a state.
            SyncRun run{CancelFlag{}, done.receiver()};
            state_->run = run;
            // If a later step throws, such as creating the thread, the guard still emits the
            // finished event and marks the run done.
            SyncGuard guard(services.events, state_->progress, std::move(done));
            auto days_progress = days_progress_emitter(services.events, state_->progress);
            auto activities_progress = activities_progress_emitter(services.events, state_->progress);
            if (state_->worker.joinable()) {
                state_->worker.join();  // the previous run has signalled done and is only returning
            }
            state_->worker = std::jthread([services, guard = std::move(guard), cancel = run.cancel,
                                           days_progress = std::move(days_progress),
                                           activities_progress = std::move(activities_progress)]() mutable {
                // The guard goes last, so that done follows everything else the run does.
                SyncGuard owned = std::move(guard);
                // An exception leaving a thread function would end the process. owned lives
                // outside the try, so the error is logged before the run is marked done.
                try {
                    run_sync(services, owned, cancel, days_progress, activities_progress);
                } catch (const std::exception& error) {
                    // The guard reports the run as failed ("the sync task panicked").
                    core::logger("kestova_lib::sync::manager")->error("sync run failed: {}", error.what());
                } catch (...) {
                    core::logger("kestova_lib::sync::manager")->error("sync run failed");
                }
            });
        }
    }
    return status(*services.db);
}

bool SyncManager::is_running() const {
    std::scoped_lock slot(state_->slot_mutex);
    return state_->run && !state_->run->done.is_done();
}

core::Result<SyncStatus> SyncManager::status(db::Db& db) const {
    const bool running = is_running();
    std::optional<SyncProgress> progress = running ? state_->progress->get() : std::nullopt;
    return read_sync_status(db, running, progress);
}

void SyncManager::wait() const {
    std::optional<DoneReceiver> done;
    {
        std::scoped_lock slot(state_->slot_mutex);
        if (state_->run) {
            done = state_->run->done;
        }
    }
    // Waits on a copy after unlocking; with the slot lock held, is_running() and stop() would
    // block until the run ended.
    if (done) {
        done->wait();
    }
}

SyncHold SyncManager::hold() { return SyncHold(state_->holds); }

void SyncManager::stop() {
    std::optional<DoneReceiver> done;
    {
        std::scoped_lock slot(state_->slot_mutex);
        if (state_->run) {
            state_->run->cancel.cancel();
            done = state_->run->done;
        }
    }
    if (done) {
        done->wait();
    }
}

void SyncManager::shutdown() {
    // Set before locking: a start() already inside the lock leaves its run in the slot to be
    // cancelled below, and a later one reads the flag.
    state_->shutting_down = true;
    std::scoped_lock slot(state_->slot_mutex);
    if (state_->run) {
        state_->run->cancel.cancel();
    }
}

}  // namespace kestova::sync
