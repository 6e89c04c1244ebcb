#pragma once
// Claude Desktop's configuration file, <roaming data>/Claude/claude_desktop_config.json, which
// belongs to Claude Desktop and holds the user's other servers and settings.
//
// Loading never changes the disk. Writing keeps everything that was there: the previous bytes go
// to a new backup file first (which always stays), the new text goes to a temporary file beside
// the target, and only a rename puts it in place, after the file was read again and found
// unchanged since the load (Claude Desktop may rewrite it at any time; a change is
// ChangedDuringWrite and nothing is overwritten). Backups and temporary files are created 0600
// and get the original file's mode only once they are complete. A file of the temporary name
// that already exists is not ours: the write fails and leaves it.
//
// The text is written with a two-space indent, ": " between key and value, line feeds only, keys
// in their order; a byte-order mark and a final line feed stay as the loaded file had them.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "desktop/claude/connect_error.hpp"

namespace kestova::desktop::claude {

struct ClaudeConfig {
    // The file read and written: the config path, or the canonical path of its target when the
    // config path is a symbolic link (the link itself stays).
    std::filesystem::path target_path;
    // The top level, keys in the file's order; an empty object for a missing or blank file.
    // "mcpServers", when present, is an object.
    core::Json root = core::Json::object();
    // The bytes as read, byte-order mark included; none when there was no file.
    std::optional<std::string> loaded_bytes;
    bool had_bom = false;
    // The text after the byte-order mark is not empty and ends with a line feed.
    bool ended_with_newline = false;
};

// Test seam of write_claude_config: `before_recheck` runs once the temporary file is complete,
// before the target is read again, and may change either file as another program would.
struct WriteHooks {
    std::function<void(const std::filesystem::path& temporary)> before_recheck;
};

// <roaming data>/Claude/claude_desktop_config.json; none without a roaming data folder. Checks
// nothing on disk.
std::optional<std::filesystem::path> claude_config_path();

// ClaudeNotInstalled when the folder of `path` is missing or no folder; Io when the file (other
// than missing) or a link's target cannot be read; Malformed when it is not UTF-8, not JSON, not
// an object at the top, or its "mcpServers" is not an object.
std::expected<ClaudeConfig, ConnectError> load_claude_config(const std::filesystem::path& path);

// The bytes write_claude_config puts in the file for `config`.
std::string config_text(const ClaudeConfig& config);

// Writes `bytes` to a new file "<target name>.bak-YYYYmmdd-HHMMSS" (then "-2", "-3", ... when
// taken) beside `target`, with `permissions`, flushed to the disk. Only Io fails; a half-written
// backup is removed.
std::expected<std::filesystem::path, ConnectError> write_config_backup(const std::filesystem::path& target,
                                                                       std::string_view bytes,
                                                                       std::filesystem::perms permissions,
                                                                       std::chrono::local_seconds now);

// Writes config.root to config.target_path: the backup of the loaded bytes (none when there was
// no file), "<target name>.garmin-tmp-<pid>", the check for changes, the rename. Gives the
// backup's path. On any failure the target keeps its bytes and the temporary file is gone (unless
// it was there before); a backup once made stays.
std::expected<std::optional<std::filesystem::path>, ConnectError> write_claude_config(const ClaudeConfig& config,
                                                                                      std::chrono::local_seconds now,
                                                                                      const WriteHooks& hooks = {});

}  // namespace kestova::desktop::claude
