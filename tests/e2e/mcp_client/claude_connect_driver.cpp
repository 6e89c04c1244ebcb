// Runs one AI connection command as the desktop app would, for an executable named on the
// command line instead of the running one, against the XDG folders of the environment:
//
//   claude_connect_driver EXE status|connect|disconnect
//
// Prints the command's answer (or its rejection, {"kind","message"}) as compact JSON; exits 0
// when the command succeeded, 1 when it was rejected, 2 on a usage error.

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "db/store.hpp"
#include "desktop/ai_connection.hpp"

int main(int argc, char** argv) {
    using namespace kestova;
    if (argc != 3) {
        std::fputs("usage: claude_connect_driver EXE status|connect|disconnect\n", stderr);
        return 2;
    }
    // As the start-up captures the running executable: canonical, links resolved.
    std::error_code error;
    desktop::OwnExePath exe = std::filesystem::canonical(argv[1], error);
    if (error) exe = std::unexpected(error);

    const std::string_view command = argv[2];
    const auto config = desktop::claude::claude_config_path();
    const auto& clock = *core::system_clock();
    core::Result<core::Json> answer;
    if (command == "status") {
        answer = desktop::ai_connection_status(exe, config, db::database_path());
    } else if (command == "connect") {
        answer = desktop::connect_claude_desktop(exe, config, clock);
    } else if (command == "disconnect") {
        answer = desktop::disconnect_claude_desktop(config, clock);
    } else {
        std::fputs("usage: claude_connect_driver EXE status|connect|disconnect\n", stderr);
        return 2;
    }
    std::puts(core::to_compact_json(answer ? *answer : answer.error().to_json()).c_str());
    return answer ? 0 : 1;
}
