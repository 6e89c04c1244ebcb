#pragma once
// App: the desktop application's shared state, created once at start-up and kept until the
// process ends. It holds the six managed values in their registration order (none of them opens
// a connection, reads a credential or makes a request when created) and what the commands reach
// besides them: the host of the windows, the task threads, the clock and the fixed paths.
// Commands and tasks keep an AppHandle, a shared reference to it.

#include <filesystem>
#include <memory>

#include "core/clock.hpp"
#include "db/store.hpp"
#include "desktop/endpoints.hpp"
#include "desktop/host.hpp"
#include "desktop/tasks.hpp"
#include "sync/manager.hpp"

namespace kestova::garmin {
class DiAuthClient;
class GarminApi;
class Session;
class TokenStore;
}  // namespace kestova::garmin

namespace kestova::desktop {

struct App {
    std::shared_ptr<db::Db> db;
    std::shared_ptr<garmin::TokenStore> token_store;
    std::shared_ptr<garmin::DiAuthClient> di_auth;
    std::shared_ptr<garmin::GarminApi> api;
    std::shared_ptr<garmin::Session> session;
    sync::SyncManager sync;

    std::shared_ptr<Host> host;
    std::shared_ptr<TaskRunner> tasks;
    std::shared_ptr<const core::Clock> clock;
    Endpoints endpoints;
    // The canonical path of the running executable, captured at start-up.
    std::filesystem::path executable;

    // What a sync run reaches: the managed values, the host as its event sink, the clock.
    sync::SyncServices sync_services() const;
};

using AppHandle = std::shared_ptr<const App>;

}  // namespace kestova::desktop
