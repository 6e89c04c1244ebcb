#pragma once
// The framework operations ("fw:<group>.<operation>") that the page of window `main` may call: the
// allow-list below and nothing else. A name outside it is refused with "operation <name> is not
// allowed". The login window has no bridge at all, so it can call none of them.
//
//   fw:app.version             "0.2.1"
//   fw:opener.open_url         {"url"}: null; refused unless check_open_url allows it
//   fw:window.start_dragging   null
//   fw:window.toggle_maximize  null
//   fw:process.restart         never answered on success: the process execs itself
//   fw:updater.check           the UpdateService's answers; these four run on a task thread
//   fw:updater.download        {"rid"}
//   fw:updater.install         {"rid"}
//   fw:resources.close         {"rid"}
// Failures reject with a text.

#include <array>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "desktop/invoke.hpp"
#include "desktop/tasks.hpp"
#include "desktop/update_service.hpp"

namespace kestova::desktop::shell {

inline constexpr std::array<std::string_view, 9> allowed_operations = {
    "fw:app.version",     "fw:opener.open_url", "fw:window.start_dragging", "fw:window.toggle_maximize",
    "fw:process.restart", "fw:updater.check",   "fw:updater.download",      "fw:updater.install",
    "fw:resources.close",
};

// What the operations do to window `main` and the process; the GTK host implements it. Called on
// the main thread.
class WindowActions {
public:
    virtual ~WindowActions() = default;
    // Hands an allowed URL to the system's default handler.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;
    virtual std::expected<void, std::string> start_dragging() = 0;
    virtual std::expected<void, std::string> toggle_maximize() = 0;
    // Replaces the process with a new start of the executable; returns only on failure.
    virtual std::string restart() = 0;
};

struct FrameworkServices {
    WindowActions* window = nullptr;
    std::shared_ptr<UpdateService> updates;
    std::shared_ptr<TaskRunner> tasks;
};

// Runs one operation, called on the main thread. Answers `responder` exactly once (restart: only
// when it fails).
void run_framework_operation(std::string_view name, const core::Json& args, Responder responder,
                             const FrameworkServices& services);

}  // namespace kestova::desktop::shell
