#pragma once
// Host: what the desktop commands see of the window framework. Commands never touch GTK: the
// app's GtkHost implements this over its windows, HeadlessHost (no windows) serves the tests and
// kestova-ipc.
//
// Everything the page receives, answers and events alike, goes through one FIFO queue drained on
// the main thread, so an event emitted before an answer reaches the page first.
//
// Threads: emit() and post() may be called from any thread. The window operations block until
// the main thread has carried them out, so they are called from task threads, never from the
// main thread itself (an inline command or a window callback).

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "sync/events.hpp"

namespace kestova::desktop {

// A window that shows an external page: no bridge, no injected script, no app scheme, the shared
// website data of every window.
struct ExternalWindowSpec {
    std::string label;
    std::string title;
    int width = 0;  // inner size in logical pixels
    int height = 0;
    std::string url;
    // On the main thread, for every navigation of the view (redirects and sub-frames included)
    // before anything is requested; false cancels it. The view never opens a pop-up.
    std::function<bool(std::string_view url)> on_navigation;
    // On the main thread, once, after the window was destroyed (by the user or close_window).
    std::function<void()> on_destroyed;
};

class Host : public sync::EventSink {
public:
    // Sends the event to every listener of window `main` (sync::EventSink); never fails.
    // void emit(std::string_view event, const core::Json& payload) noexcept override;

    // Runs `work` on the main thread after everything queued before it.
    virtual void post(std::function<void()> work) = 0;

    // Whether a window with this label exists and holds its web view.
    virtual bool has_window(std::string_view label) = 0;
    // Asks the window to take the focus; false when there is no such window.
    virtual bool focus_window(std::string_view label) = 0;
    // Asks the window to close, as the user closing it would; nothing when there is none.
    virtual void close_window(std::string_view label) = 0;
    // Opens a window on an external page; the error is the framework's text.
    virtual std::expected<void, std::string> open_external_window(ExternalWindowSpec spec) = 0;
    // Clears all browsing data (cookies, storage, caches) of the web view of window `label`: the
    // website data that every window shares. The error is the framework's text.
    virtual std::expected<void, std::string> clear_browsing_data(std::string_view label) = 0;
};

}  // namespace kestova::desktop
