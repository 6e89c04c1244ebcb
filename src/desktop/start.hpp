#pragma once
// The desktop start-up, in this order: the framework's builder and its four plugins (opener,
// updater, process, log); the DI OAuth2 and Connect API clients; the database path; the six
// managed values; the invoke handler and the setup hook; the application context, built on a
// thread of its own with an 8 MiB stack; the build of the window layer (display, web context, the
// log file); then the event loop with window main. When the loop ends the exit handler shuts the
// SyncManager down and the process ends with the loop's exit code.
//
// Start-up makes no network request, opens no database connection and reads no credential. A
// failed step is fatal (fatal.hpp) with its fixed message, before any window appears.

#include <filesystem>
#include <memory>

#include "core/clock.hpp"
#include "desktop/endpoints.hpp"
#include "desktop/shell/gtk_host.hpp"
#include "desktop/update_service.hpp"

namespace kestova::desktop {

struct StartOptions {
    Endpoints endpoints;                                              // production_endpoints() in a release build
    std::filesystem::path executable;                                 // canonical path of the running executable
    std::shared_ptr<UpdateService> updates;                           // what the window's update operations call
    shell::AutomationHook automation;                                 // empty in a release build
    std::shared_ptr<const core::Clock> clock = core::system_clock();  // the machine's in a release build
};

[[noreturn]] void run(StartOptions options);

}  // namespace kestova::desktop
