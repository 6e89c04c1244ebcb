#include "desktop/start.hpp"

#include <cstdlib>
#include <optional>
#include <thread>

#include "core/logging.hpp"
#include "db/store.hpp"
#include "desktop/app_folders.hpp"
#include "desktop/desktop_log.hpp"
#include "desktop/fatal.hpp"
#include "desktop/make_app.hpp"
#include "desktop/shell/asset_table.hpp"
#include "desktop/shell/context.hpp"
#include "kestova/version.hpp"
#include "platform/credential_store.hpp"
#include "platform/standard_streams.hpp"
#include "platform/thread.hpp"
#include "sync/scheduler.hpp"

namespace kestova::desktop {
namespace {

constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;
constexpr const char* context_thread_name = "kestova-context";

// The run-event handler's one case: the loop has ended. No sync may start from now on and a
// running one is cancelled, without waiting for it.
void on_exit(const App& app) {
    auto manager = app.sync;  // a handle on the one shared state
    manager.shutdown();
}

}  // namespace

void run(StartOptions options) {
    set_fatal_thread_name("main");
    platform::guard_standard_streams();

    // 1-2. The builder and its plugins: the opener and the process restart are the window
    // layer's own; the updater is the update service; the log is set up with the build (9).
    auto host = std::make_shared<shell::GtkHost>();
    std::shared_ptr<UpdateService> updates = std::move(options.updates);

    // 3-6. The Garmin clients, the database path and the managed values.
    auto made = make_app(AppSetup{
        .endpoints = std::move(options.endpoints),
        .executable = std::move(options.executable),
        .host = host,
        .credentials = platform::system_credential_store(),
        .clock = std::move(options.clock),
    });
    if (!made) fatal(made.error().text());
    const AppHandle app = std::move(*made);

    // 7. The setup hook starts the scheduler; its thread lives until the process ends.
    std::optional<std::jthread> scheduler;
    auto setup = [&] { scheduler.emplace(sync::start_sync_scheduler(app->sync, app->sync_services())); };

    // 8. The context, on a thread of its own; the slot is filled there and emptied here.
    std::optional<shell::AppContext> slot;
    auto built_context = platform::run_on_new_thread(context_thread_name, context_stack_bytes, [&slot] {
        set_fatal_thread_name(context_thread_name);
        slot.emplace(shell::build_context(shell::embedded_assets(), shell::window_icons()));
    });
    if (!built_context) fatal("unable to create thread with 8MiB stack: " + built_context.error());

    // 9. The build: the display and the web context, then the log.
    const auto folders = app_folders(app->db->path());
    if (auto built = host->build(std::move(*slot), folders); !built) {
        fatal("error while building the application: " + built.error());
    }
    if (auto logged = install_desktop_log(folders); !logged) {
        fatal("error while building the application: " + logged.error());
    }
    core::logger("kestova_lib::shell")->info("Kestova {} starting", kestova::version);

    // 10. The loop.
    const int code = host->run(shell::GtkHost::RunOptions{
        .app = app,
        .updates = std::move(updates),
        .setup = setup,
        .automation = std::move(options.automation),
    });
    on_exit(*app);
    core::logger("kestova_lib::shell")->info("Kestova exits with {}", code);
    // Every log record is already flushed. _Exit ends the process without destroying the App,
    // whose task threads and scheduler may be waiting on the network (up to 20 s): exit must
    // not wait for them.
    std::_Exit(code);
}

}  // namespace kestova::desktop
