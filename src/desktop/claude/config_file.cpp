#include "desktop/claude/config_file.hpp"

#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/utf8.hpp"
#include "platform/files.hpp"
#include "platform/known_folders.hpp"

namespace kestova::desktop::claude {
namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::string_view bom = "\xEF\xBB\xBF";
// Deeper files are refused: writing and comparing recurse once per level.
constexpr int max_depth = 128;

std::unexpected<ConnectError> io_failure(std::error_code error) { return std::unexpected(ConnectError::io(error)); }

bool is_missing(std::error_code error) { return error == std::errc::no_such_file_or_directory; }

// nlohmann's "[json.exception.parse_error.101] parse error at line 2, column 5: syntax error ...;
// last read: '…'; expected …" becomes "syntax error ...; expected … at line 2 column 5". What was
// last read is left out: it echoes the file (API keys, say) and may end inside a character.
std::string reader_message(std::string_view what) {
    if (const auto id_end = what.find("] "); what.starts_with("[json.exception.") && id_end != what.npos) {
        what.remove_prefix(id_end + 2);
    }
    std::string position;
    constexpr std::string_view at_line = "parse error at line ";
    if (what.starts_with(at_line)) {
        const auto comma = what.find(", column ");
        const auto colon = what.find(": ");
        if (comma != what.npos && colon != what.npos && comma < colon) {
            position = fmt::format(" at line {} column {}", what.substr(at_line.size(), comma - at_line.size()),
                                   what.substr(comma + 9, colon - comma - 9));
            what.remove_prefix(colon + 2);
        }
    }
    std::string message(what);
    if (const auto last_read = message.find("; last read: '"); last_read != message.npos) {
        const auto expected = message.rfind("'; expected ");
        if (expected != message.npos && expected > last_read) {
            message.erase(last_read, expected + 1 - last_read);
        } else {
            message.erase(last_read);
        }
    }
    return core::to_valid_utf8(message) + position;
}

// The file's JSON with its key order, or the Malformed reason.
std::expected<Json, std::string> parse_config_json(std::string_view text) {
    bool too_deep = false;
    const Json::parser_callback_t limit_depth = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > max_depth) too_deep = true;
        return !too_deep;
    };
    try {
        Json value = Json::parse(text, limit_depth);
        if (too_deep)
            return std::unexpected(fmt::format("not valid JSON: nesting is deeper than {} levels", max_depth));
        return value;
    } catch (const Json::exception& error) {
        return std::unexpected("not valid JSON: " + reader_message(error.what()));
    }
}

std::string local_time_text(std::chrono::local_seconds now) {
    const auto day = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{now - day};
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count());
}

// Writes, sets the mode (when given), flushes and closes `file`; the first failure.
platform::IoResult<void> complete(platform::NewFile& file, std::string_view bytes,
                                  std::optional<fs::perms> permissions) {
    if (auto written = file.write(bytes); !written) return written;
    if (permissions) {
        if (auto set = file.set_permissions(*permissions); !set) return set;
    }
    return file.finish();
}

}  // namespace

std::optional<fs::path> claude_config_path() {
    auto roaming = platform::roaming_data_dir();
    if (!roaming) return std::nullopt;
    return *roaming / "Claude" / "claude_desktop_config.json";
}

std::expected<ClaudeConfig, ConnectError> load_claude_config(const fs::path& path) {
    const fs::path folder = path.parent_path();
    std::error_code error;
    if (folder.empty() || !fs::is_directory(fs::status(folder, error))) {
        return std::unexpected(ConnectError::claude_not_installed());
    }

    ClaudeConfig config;
    config.target_path = path;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        config.target_path = fs::canonical(path, error);
        if (error) return io_failure(error);
    }

    std::string_view text;
    auto bytes = platform::read_file(config.target_path);
    if (bytes) {
        config.loaded_bytes = std::move(*bytes);
        text = *config.loaded_bytes;
    } else if (!is_missing(bytes.error())) {
        return io_failure(bytes.error());
    }

    if (text.starts_with(bom)) {
        config.had_bom = true;
        text.remove_prefix(bom.size());
    }
    if (!core::is_valid_utf8(text)) return std::unexpected(ConnectError::malformed("the file is not UTF-8"));
    if (!core::trim_unicode_whitespace(text).empty()) {
        auto parsed = parse_config_json(text);
        if (!parsed) return std::unexpected(ConnectError::malformed(std::move(parsed.error())));
        if (!parsed->is_object()) {
            return std::unexpected(ConnectError::malformed("the top level is not a JSON object"));
        }
        config.root = std::move(*parsed);
    }
    config.ended_with_newline = text.ends_with('\n');

    if (const auto servers = config.root.find("mcpServers"); servers != config.root.end() && !servers->is_object()) {
        return std::unexpected(ConnectError::malformed("\"mcpServers\" is not an object"));
    }
    return config;
}

std::string config_text(const ClaudeConfig& config) {
    std::string text = config.had_bom ? std::string(bom) : std::string();
    // Loaded text is valid UTF-8 and our own texts are made valid, so nothing is replaced.
    text += config.root.dump(2, ' ', false, Json::error_handler_t::replace);
    if (config.ended_with_newline) text += '\n';
    return text;
}

std::expected<fs::path, ConnectError> write_config_backup(const fs::path& target, std::string_view bytes,
                                                          fs::perms permissions, std::chrono::local_seconds now) {
    const std::string stem = target.filename().native() + ".bak-" + local_time_text(now);
    for (unsigned long n = 1;; ++n) {
        fs::path backup = target.parent_path() / (n == 1 ? stem : fmt::format("{}-{}", stem, n));
        auto file = platform::NewFile::create(backup);
        if (!file) {
            if (file.error() == std::errc::file_exists) continue;
            return io_failure(file.error());
        }
        if (auto completed = complete(*file, bytes, permissions); !completed) return io_failure(completed.error());
        file->keep();
        return backup;
    }
}

std::expected<std::optional<fs::path>, ConnectError> write_claude_config(const ClaudeConfig& config,
                                                                         std::chrono::local_seconds now,
                                                                         const WriteHooks& hooks) {
    const fs::path& target = config.target_path;
    std::optional<fs::path> backup;
    std::optional<fs::perms> permissions;
    if (config.loaded_bytes) {
        std::error_code error;
        const auto status = fs::status(target, error);
        if (error) return io_failure(error);
        permissions = status.permissions();
        auto made = write_config_backup(target, *config.loaded_bytes, *permissions, now);
        if (!made) return std::unexpected(std::move(made.error()));
        backup = std::move(*made);
    }

    const std::string bytes = config_text(config);
    const fs::path temporary = target.parent_path() / fmt::format("{}.garmin-tmp-{}", target.filename().native(),
                                                                  platform::current_process_id());
    // A file already at that name is left alone: it is not this write's. Ours is removed on every
    // way out but the rename.
    auto file = platform::NewFile::create(temporary);
    if (!file) return io_failure(file.error());
    if (auto completed = complete(*file, bytes, permissions); !completed) return io_failure(completed.error());

    if (hooks.before_recheck) hooks.before_recheck(temporary);

    const auto current = platform::read_file(target);
    if (!current && !is_missing(current.error())) return io_failure(current.error());
    // Still exactly what was loaded: present with the same bytes, or still missing.
    if (current.has_value() != config.loaded_bytes.has_value() || (current && *current != *config.loaded_bytes)) {
        return std::unexpected(ConnectError::changed_during_write());
    }

    if (auto renamed = platform::rename_over(temporary, target); !renamed) return io_failure(renamed.error());
    file->keep();
    // So that a crash cannot bring back a config older than its backup.
    if (auto synced = platform::sync_folder(target.parent_path()); !synced) {
        core::logger("kestova_lib::connect")
            ->warn("claude config: could not flush its folder: {}", synced.error().message());
    }
    return backup;
}

}  // namespace kestova::desktop::claude
