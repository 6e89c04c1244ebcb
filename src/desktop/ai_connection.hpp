#pragma once
// The AI connection commands: whether Claude Desktop is set up to start this executable's MCP
// mode, registering it there and removing it again, and the entry for other MCP clients. They
// run inline on the caller's thread and take everything they use as arguments: the executable as
// captured at start-up, the config path (claude::claude_config_path), the database path and a
// clock for the backup names. A ConnectError reaches the caller as AppError::Connect with the
// error's kind text and display text.
//
// The executable named in an entry must still be there when Claude Desktop starts it, under the
// same name. check_exe_location refuses (UnsuitableExe) a path that is not valid UTF-8 or not
// absolute, that names no regular file now (deleted or replaced since the start), or that lies in
// a place that lasts only while the app runs or until a reboot: under /proc or /tmp (emptied at
// boot), inside an AppImage's mount folder ".mount_*", on tmpfs or ramfs. It also refuses macOS's
// transient app places ("/AppTranslocation/" anywhere, a "/Volumes/" disk image).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "desktop/claude/config_file.hpp"
#include "desktop/claude/connect_error.hpp"

namespace kestova::desktop {

// The running executable as captured at start-up (platform::current_executable): its canonical
// path, or the I/O error that kept it from being found.
using OwnExePath = std::expected<std::filesystem::path, std::error_code>;

// The state of Claude Desktop's registration of this executable.
struct ClaudeStatus {
    enum class Kind { ClaudeNotInstalled, NotConnected, Connected, Stale, Malformed, NameTaken };
    Kind kind;
    // Stale: the command the file records ("" when missing or not a text); Malformed: the reason.
    std::string text;

    // {"kind": <name>} and, for Stale, "recordedCommand"; for Malformed, "reason".
    core::Json to_json() const;
    friend bool operator==(const ClaudeStatus&, const ClaudeStatus&) = default;
};

// Never fails: a file that cannot be used is Malformed with the reason (or the error's text).
ClaudeStatus claude_connection_status(const std::filesystem::path& config_path, const std::filesystem::path& exe);

// UnsuitableExe, with the path as text, by the rule above.
std::expected<void, claude::ConnectError> check_exe_location(const std::filesystem::path& exe);

// Whether garmin.db holds synced daily data: opened read-only the MCP mode's way (never created),
// the seven data tables countable, daily_summary not empty. Any failure is false.
bool has_synced_data(const std::filesystem::path& database);

// {"claude", "entryName", "command", "exeProblem", "hasData", "snippet"}. Fails only with Io when
// `exe` is an error, or with the error of `database`.
core::Result<core::Json> ai_connection_status(const OwnExePath& exe,
                                              const std::optional<std::filesystem::path>& config_path,
                                              const core::Result<std::filesystem::path>& database);

// Registers `exe` under "kestova" (in place, or at the end of "mcpServers"), removes a legacy
// "garmin" entry of ours, writes, and checks that the file reads back as connected:
// {"backupPath": <backup path or null>}. Writes nothing when already connected.
core::Result<core::Json> connect_claude_desktop(const OwnExePath& exe,
                                                const std::optional<std::filesystem::path>& config_path,
                                                const core::Clock& clock, const claude::WriteHooks& hooks = {});

// Removes the "kestova" entry and a "garmin" entry of ours, whatever executable they name:
// {"backupPath": <backup path or null>}. Writes nothing when there is none.
core::Result<core::Json> disconnect_claude_desktop(const std::optional<std::filesystem::path>& config_path,
                                                   const core::Clock& clock, const claude::WriteHooks& hooks = {});

// The snippet as a JSON text.
core::Result<core::Json> mcp_client_snippet(const OwnExePath& exe);

}  // namespace kestova::desktop
