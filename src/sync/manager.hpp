#pragma once
// SyncManager: owns sync runs. At most one run exists at a time; a start while a run is under
// way, while a sign-out holds the manager or once the application exits returns the current
// status and starts nothing. A run works on a thread of its own and is cancelled at its next
// cancel point (before each activity-list page, each activity and each day).
//
// The manager is a cheap handle: every copy shares one state. Lock order: the run-slot lock may
// be held while the progress lock is taken, never the reverse; no lock is held while waiting.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "db/store.hpp"
#include "sync/events.hpp"
#include "sync/run_handles.hpp"
#include "sync/status.hpp"

namespace kestova::garmin {
class DiAuthClient;
class GarminApi;
class Session;
class TokenStore;
}  // namespace kestova::garmin

namespace kestova::sync {

// Everything a run reaches: the application's shared services.
struct SyncServices {
    std::shared_ptr<db::Db> db;
    std::shared_ptr<garmin::TokenStore> token_store;
    std::shared_ptr<garmin::DiAuthClient> di_auth;
    std::shared_ptr<garmin::GarminApi> api;
    std::shared_ptr<garmin::Session> session;
    std::shared_ptr<EventSink> events;
    std::shared_ptr<const core::Clock> clock;
};

class SyncManager;

// Keeps the manager held (no start succeeds) until it is destroyed.
class SyncHold {
public:
    SyncHold(SyncHold&& other) noexcept : holds_(std::move(other.holds_)) {}
    SyncHold& operator=(SyncHold&&) = delete;
    SyncHold(const SyncHold&) = delete;
    ~SyncHold();

private:
    friend class SyncManager;
    explicit SyncHold(std::shared_ptr<std::atomic<std::size_t>> holds);
    std::shared_ptr<std::atomic<std::size_t>> holds_;
};

class SyncManager {
public:
    SyncManager();

    // Starts a run unless one is under way, the manager is held or shutting down; then returns
    // the status. NotSignedIn (or the token store's error) when no tokens are stored.
    core::Result<SyncStatus> start(const SyncServices& services);
    bool is_running() const;
    core::Result<SyncStatus> status(db::Db& db) const;

    // Waits until the run in the slot, if any, has ended; cancels nothing.
    void wait() const;

    // Sign-out: hold the manager, then stop() cancels the run and waits for its end.
    SyncHold hold();
    void stop();
    // Application exit: refuse every start from now on and cancel the run without waiting.
    void shutdown();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kestova::sync
