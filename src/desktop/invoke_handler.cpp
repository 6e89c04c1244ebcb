#include "desktop/invoke_handler.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "desktop/account_commands.hpp"
#include "desktop/ai_connection.hpp"
#include "desktop/claude/config_file.hpp"
#include "desktop/command.hpp"
#include "desktop/data_commands.hpp"
#include "desktop/login_window.hpp"
#include "desktop/sync_commands.hpp"
#include "desktop/tasks.hpp"
#include "desktop/update_holders.hpp"

namespace kestova::desktop {
namespace {

// Whether another process runs our executable, so that an update must wait: the scan, on the
// task's thread.
CommandAnswer update_holders(const AppHandle&, const core::Json&) {
    auto found = run_guarded(find_update_holders);
    if (!found) {
        return std::unexpected(
            reject_with_app_error(core::AppError::update(fmt::format("holder scan task failed: {}", found.error()))));
    }
    if (!*found) return std::unexpected(reject_with_app_error(found->error()));
    return core::Json(**found);
}

// The AI connection commands, on the calling (main) thread, over the App's fixed paths.
CommandAnswer as_answer(core::Result<core::Json> result) {
    if (!result) return std::unexpected(reject_with_app_error(result.error()));
    return std::move(*result);
}

// The executable as start-up captured it; an empty path means it could not be found.
OwnExePath own_exe(const App& app) {
    if (app.executable.empty()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return app.executable;
}

CommandAnswer mcp_client_snippet_command(const AppHandle& app, const core::Json&) {
    return as_answer(mcp_client_snippet(own_exe(*app)));
}

CommandAnswer ai_connection_status_command(const AppHandle& app, const core::Json&) {
    return as_answer(ai_connection_status(own_exe(*app), claude::claude_config_path(), app->db->path()));
}

CommandAnswer connect_claude_desktop_command(const AppHandle& app, const core::Json&) {
    return as_answer(connect_claude_desktop(own_exe(*app), claude::claude_config_path(), *app->clock));
}

CommandAnswer disconnect_claude_desktop_command(const AppHandle& app, const core::Json&) {
    return as_answer(disconnect_claude_desktop(claude::claude_config_path(), *app->clock));
}

enum class Runs { Inline, Spawned };

struct Command {
    std::string_view name;
    Runs runs;
    CommandBody body;
};

// The sixteen commands. A name matches only exactly: same bytes, same length.
constexpr std::array<Command, 16> commands = {{
    {"sign_out", Runs::Spawned, &sign_out},
    {"sync_now", Runs::Spawned, &sync_now},
    {"get_sleep", Runs::Spawned, &get_sleep},
    {"get_heart", Runs::Spawned, &get_heart},
    {"start_login", Runs::Spawned, &start_login},
    {"auth_status", Runs::Inline, &auth_status},
    {"sync_status", Runs::Spawned, &sync_status},
    {"get_profile", Runs::Spawned, &get_profile},
    {"refresh_token", Runs::Spawned, &refresh_token},
    {"update_holders", Runs::Spawned, &update_holders},
    {"list_activities", Runs::Spawned, &list_activities},
    {"get_daily_summary", Runs::Spawned, &get_daily_summary},
    {"mcp_client_snippet", Runs::Inline, &mcp_client_snippet_command},
    {"ai_connection_status", Runs::Inline, &ai_connection_status_command},
    {"connect_claude_desktop", Runs::Inline, &connect_claude_desktop_command},
    {"disconnect_claude_desktop", Runs::Inline, &disconnect_claude_desktop_command},
}};

const Command* find_command(std::string_view name) {
    for (const auto& command : commands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Runs the body and answers the invoke once, also when the body throws.
void run_command(const Command& command, const AppHandle& app, Invoke& invoke) {
    auto answer = run_guarded([&] { return command.body(app, invoke.args); });
    if (!answer) {
        invoke.responder.reject(core::Json(fmt::format("command {} failed: {}", command.name, answer.error())));
    } else if (*answer) {
        if (auto* text = std::get_if<JsonText>(&**answer)) {
            invoke.responder.resolve_text(std::move(text->text));
        } else {
            invoke.responder.resolve(std::get<core::Json>(std::move(**answer)));
        }
    } else {
        invoke.responder.reject(std::move(answer->error()));
    }
}

}  // namespace

bool invoke_handler(const AppHandle& app, Invoke& invoke) {
    const Command* command = find_command(invoke.command);
    if (!command) return false;
    if (command->runs == Runs::Inline) {
        run_command(*command, app, invoke);
        return true;
    }
    // The task owns the invoke; a task dropped unrun (the runner stopping) still answers it
    // through the responder's destructor.
    auto owned = std::make_shared<Invoke>(std::move(invoke));
    app->tasks->spawn([command, app, owned] { run_command(*command, app, *owned); });
    return true;
}

}  // namespace kestova::desktop
