#pragma once
// GtkHost: the desktop application's window layer over GTK 3 and WebKitGTK 4.1, and the Host the
// commands see.
// - Windows by label, each with one web view; every view uses one WebKitWebContext whose website
//   data (cookies, storage, caches) is kept under the application's folders.
// - Window `main` shows the embedded assets through the `app` scheme (registered secure and
//   CORS-enabled; it answers no other view), never navigates off app://localhost and never opens
//   a pop-up. Links that the opener's rule allows go to the system's default handler.
// - The bridge: a script message handler "kestova" in main's own content manager only. A message
//   is handled only when it arrived through that content manager while main's page is an
//   app://localhost page; requests go to the invoke handler or to the framework operations.
// - Everything the page receives goes through one FIFO queue drained on the main thread.
// - External windows (the Garmin sign-in) get an empty content manager of their own: no bridge,
//   no script, no app scheme; every navigation of the view, redirects and sub-frames included,
//   is put to the window's navigation callback before it is requested; no pop-ups.
// This header touches no GTK type, so the start-up can hold a GtkHost before the display opens.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "desktop/app.hpp"
#include "desktop/app_folders.hpp"
#include "desktop/host.hpp"
#include "desktop/shell/context.hpp"
#include "desktop/update_service.hpp"

namespace kestova::desktop::shell {

class GtkHost;

// Called on the main thread once, when the first page of window `main` has loaded. Only a test
// build passes one.
using AutomationHook = std::function<void(GtkHost&)>;

class GtkHost final : public Host {
public:
    // Touches no GTK: the display is opened by build().
    GtkHost();
    ~GtkHost() override;

    // Opens the display (gtk_init_check without the command line) and creates the shared web
    // context, its persistent website data and the app scheme. The error is the framework's text.
    std::expected<void, std::string> build(AppContext context, const AppFolders& folders);

    struct RunOptions {
        AppHandle app;
        std::shared_ptr<UpdateService> updates;
        std::function<void()> setup;  // the setup hook, called once after window main exists
        AutomationHook automation;
    };
    // Creates window `main`, calls the setup hook and runs the event loop until the last window
    // is gone. Returns the loop's exit code (0). Called once, on the thread that called build().
    int run(RunOptions options);

    void emit(std::string_view event, const core::Json& payload) noexcept override;
    void post(std::function<void()> work) override;
    bool has_window(std::string_view label) override;
    bool focus_window(std::string_view label) override;
    void close_window(std::string_view label) override;
    std::expected<void, std::string> open_external_window(ExternalWindowSpec spec) override;
    // Waits for the website data manager, so it must not be called on the main thread.
    std::expected<void, std::string> clear_browsing_data(std::string_view label) override;

    // Runs `body` as the body of an async function in main's page and passes its result as JSON
    // text (or the error's text) to `done`, on the main thread.
    void evaluate_in_main(std::string body, std::function<void(std::expected<std::string, std::string>)> done);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace kestova::desktop::shell
