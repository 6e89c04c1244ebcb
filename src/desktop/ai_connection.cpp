/*
 * Reports, creates and removes this executable's entry in Claude Desktop's config file. The
 * commands load the file, classify the product entry and the legacy entry, and decide from that
 * pair what to report or change. Connecting and disconnecting edit the loaded JSON in memory,
 * write it once with a backup, then read the file again before they report success. No state is
 * kept between calls, so each one judges the file as it is now.
 */
#include "desktop/ai_connection.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "db/single_row.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/activity_lap.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/hrv.hpp"
#include "db/tables/resting_hr.hpp"
#include "db/tables/sleep.hpp"
#include "db/tables/sync_days.hpp"
#include "desktop/claude/entries.hpp"
#include "mcp/query_access.hpp"
#include "platform/files.hpp"

namespace kestova::desktop {
namespace {

namespace fs = std::filesystem;
using claude::ConnectError;
using claude::EntryMatch;
using core::Json;

// Run, in this order, to tell whether anything was synced: each data table's count, daily_summary
// first; a store that misses one of the tables has no data yet.
constexpr std::array<std::string_view, 7> data_counts = {
    db::daily_summary_count_sql, db::sleep_count_sql,         db::resting_hr_count_sql, db::hrv_count_sql,
    db::activities_count_sql,    db::activity_laps_count_sql, db::sync_days_count_sql,
};

std::unexpected<core::AppError> reject(const ConnectError& error) { return std::unexpected(error.to_app_error()); }

// Paths on disk may hold arbitrary bytes, but JSON text must be UTF-8. The conversion also lets a
// path refused for bad UTF-8 be shown in its own error.
std::string path_text(const fs::path& path) { return core::to_valid_utf8(path.native()); }

Json connect_result(const std::optional<fs::path>& backup) {
    Json result = Json::object();
    result["backupPath"] = backup ? Json(path_text(*backup)) : Json(nullptr);
    return result;
}

// The entry's "command" when it is a non-empty text, else "".
std::string recorded_command(const Json& root, std::string_view name) {
    // at() throws on a missing key, so call this only for an entry that classify_entry has found
    // in the same root.
    const Json& entry = root.at("mcpServers").at(std::string(name));
    if (entry.is_object()) {
        if (const auto command = entry.find("command"); command != entry.end() && command->is_string()) {
            return command->get<std::string>();
        }
    }
    return {};
}

// A folder ".mount_*" on the way: where an AppImage mounts itself while it runs.
bool inside_appimage_mount(const fs::path& exe) {
    // Only the folders count: /x/.mount_ab/usr/bin/app matches, a file that is itself named
    // .mount_ab does not.
    const fs::path folder = exe.parent_path();
    return std::any_of(folder.begin(), folder.end(),
                       [](const fs::path& part) { return part.native().starts_with(".mount_"); });
}

// Whether Claude Desktop can start `exe` by its path text later: the file's own absolute name, in
// a place that is still there after this run and after a reboot.
bool lasting_location(const fs::path& exe) {
    const std::string& text = exe.native();
    if (text.find("/AppTranslocation/") != text.npos || text.starts_with("/Volumes/")) return false;
    if (!core::is_valid_utf8(text) || !exe.is_absolute()) return false;
    std::error_code error;
    // The error_code overload does not throw; a missing or unreadable path yields a status that is
    // no regular file, and so counts as not lasting.
    if (!fs::is_regular_file(fs::status(exe, error))) return false;
    // /tmp is emptied at boot (systemd-tmpfiles), whatever file system holds it.
    if (text.starts_with("/proc/") || text.starts_with("/tmp/") || inside_appimage_mount(exe)) return false;
    return !platform::in_memory_file_system(exe);
}

// {"mcpServers": {"kestova": <entry for exe>}} in the config file's layout: ten lines, no final
// line feed.
std::string mcp_client_snippet_text(const fs::path& exe) {
    claude::ClaudeConfig snippet;
    snippet.root["mcpServers"] = Json::object();
    snippet.root["mcpServers"][std::string(claude::product_entry_name)] = claude::mcp_server_entry(exe);
    return claude::config_text(snippet);
}

}  // namespace

// The enum value is the index into the names, so their order must follow Kind: Stale is 3 and
// picks names[3]. A new Kind needs its name at the same position.
Json ClaudeStatus::to_json() const {
    static constexpr std::array<std::string_view, 6> names = {
        "ClaudeNotInstalled", "NotConnected", "Connected", "Stale", "Malformed", "NameTaken",
    };
    Json json = Json::object();
    json["kind"] = std::string(names[static_cast<std::size_t>(kind)]);
    if (kind == Kind::Stale) json["recordedCommand"] = text;
    if (kind == Kind::Malformed) json["reason"] = text;
    return json;
}

// Connected means two things at once: the product entry names `exe`, and no legacy entry of ours
// remains. connect_claude_desktop relies on this as its final check.
ClaudeStatus claude_connection_status(const fs::path& config_path, const fs::path& exe) {
    using Kind = ClaudeStatus::Kind;
    const auto config = claude::load_claude_config(config_path);
    if (!config) {
        switch (config.error().kind()) {
            case ConnectError::Kind::ClaudeNotInstalled:
                return {Kind::ClaudeNotInstalled, {}};
            case ConnectError::Kind::Malformed:
                return {Kind::Malformed, config.error().text()};
            default:
                // Other load errors, such as failed reads, have no Kind of their own here and are
                // shown as Malformed with their display text.
                return {Kind::Malformed, config.error().display()};
        }
    }
    const Json& root = config->root;
    // The legacy entry is only asked whether it is ours, not whether it is current, so no
    // executable is given to compare.
    const EntryMatch legacy = claude::classify_entry(root, claude::legacy_entry_name, {});
    const EntryMatch product = claude::classify_entry(root, claude::product_entry_name, exe);
    switch (product) {
        case EntryMatch::Foreign:
            return {Kind::NameTaken, {}};
        case EntryMatch::Absent:
        case EntryMatch::Current:
            // A legacy entry of ours makes the state Stale even beside a current product entry,
            // and the command shown is then the legacy one's.
            if (claude::is_ours(legacy)) return {Kind::Stale, recorded_command(root, claude::legacy_entry_name)};
            return {product == EntryMatch::Absent ? Kind::NotConnected : Kind::Connected, {}};
        case EntryMatch::Stale:
            break;
    }
    return {Kind::Stale, recorded_command(root, claude::product_entry_name)};
}

std::expected<void, ConnectError> check_exe_location(const fs::path& exe) {
    if (!lasting_location(exe)) return std::unexpected(ConnectError::unsuitable_exe(path_text(exe)));
    return {};
}

// Every table is counted even after daily_summary proves non-empty, because one failing count must
// turn the answer to false. Rows elsewhere do not help: 30 nights in sleep with an empty
// daily_summary still give false.
bool has_synced_data(const fs::path& database) {
    auto connection = mcp::open_query_db(database);
    if (!connection) return false;
    std::int64_t daily_rows = 0;
    for (const std::string_view sql : data_counts) {
        const auto count = db::count_query(*connection, sql);
        if (!count) return false;
        if (sql == data_counts[0]) daily_rows = *count;
    }
    return daily_rows > 0;
}

// An unsuitable location is not a failure here: it becomes the text of exeProblem, and the other
// fields are filled in as usual, the snippet included.
core::Result<Json> ai_connection_status(const OwnExePath& exe, const std::optional<fs::path>& config_path,
                                        const core::Result<fs::path>& database) {
    if (!exe) return reject(ConnectError::io(exe.error()));
    if (!database) return std::unexpected(database.error());
    const auto location = check_exe_location(*exe);

    Json overview = Json::object();
    overview["claude"] = config_path ? claude_connection_status(*config_path, *exe).to_json()
                                     : ClaudeStatus{ClaudeStatus::Kind::ClaudeNotInstalled, {}}.to_json();
    overview["entryName"] = std::string(claude::product_entry_name);
    overview["command"] = path_text(*exe);
    overview["exeProblem"] = location ? Json(nullptr) : Json(location.error().display());
    overview["hasData"] = has_synced_data(*database);
    overview["snippet"] = mcp_client_snippet_text(*exe);
    return overview;
}

// Everything that can refuse the request is checked before the JSON is touched, so a refusal
// leaves the file as it was.
core::Result<Json> connect_claude_desktop(const OwnExePath& exe, const std::optional<fs::path>& config_path,
                                          const core::Clock& clock, const claude::WriteHooks& hooks) {
    if (!exe) return reject(ConnectError::io(exe.error()));
    if (auto location = check_exe_location(*exe); !location) return reject(location.error());
    if (!config_path) return reject(ConnectError::claude_not_installed());
    const auto now = clock.local_now();
    auto config = claude::load_claude_config(*config_path);
    if (!config) return reject(config.error());

    const EntryMatch legacy = claude::classify_entry(config->root, claude::legacy_entry_name, {});
    const EntryMatch product = claude::classify_entry(config->root, claude::product_entry_name, *exe);
    if (product == EntryMatch::Foreign) {
        return reject(ConnectError::name_taken(std::string(claude::product_entry_name)));
    }
    // A current entry alone is not enough to stop: with a legacy entry of ours still present, the
    // code goes on and writes in order to remove it. A null backupPath here means nothing was
    // written.
    if (product == EntryMatch::Current && !claude::is_ours(legacy)) return connect_result(std::nullopt);

    // A reference into the loaded config, so the edits below land in what write_claude_config
    // writes. Other servers' entries are left in place.
    Json& servers = config->root["mcpServers"];  // appended at the end when missing
    if (servers.is_null()) servers = Json::object();
    servers[std::string(claude::product_entry_name)] = claude::mcp_server_entry(*exe);
    if (claude::is_ours(legacy)) servers.erase(std::string(claude::legacy_entry_name));

    const auto backup = claude::write_claude_config(*config, now, hooks);
    if (!backup) return reject(backup.error());
    // Reads the file afresh instead of trusting the write; anything but Connected, including a
    // file that no longer loads, is reported as a failed verification.
    if (claude_connection_status(*config_path, *exe).kind != ClaudeStatus::Kind::Connected) {
        return reject(ConnectError::verify_failed());
    }
    return connect_result(*backup);
}

// Takes no executable, since an entry of ours is to go whichever path it names. With nothing to
// compare against, what matters of the product entry is whether it is foreign, absent or neither.
core::Result<Json> disconnect_claude_desktop(const std::optional<fs::path>& config_path, const core::Clock& clock,
                                             const claude::WriteHooks& hooks) {
    if (!config_path) return reject(ConnectError::claude_not_installed());
    const auto now = clock.local_now();
    auto config = claude::load_claude_config(*config_path);
    if (!config) return reject(config.error());

    const EntryMatch legacy = claude::classify_entry(config->root, claude::legacy_entry_name, {});
    const EntryMatch product = claude::classify_entry(config->root, claude::product_entry_name, {});
    if (product == EntryMatch::Foreign) {
        return reject(ConnectError::name_taken(std::string(claude::product_entry_name)));
    }
    if (product == EntryMatch::Absent && !claude::is_ours(legacy)) return connect_result(std::nullopt);

    // at() cannot throw here: past the check above, at least one of the two entries was found
    // under this key.
    Json& servers = config->root.at("mcpServers");
    // Erasing a missing key does nothing, which covers the case where only the legacy entry
    // exists.
    servers.erase(std::string(claude::product_entry_name));
    if (claude::is_ours(legacy)) servers.erase(std::string(claude::legacy_entry_name));

    const auto backup = claude::write_claude_config(*config, now, hooks);
    if (!backup) return reject(backup.error());
    const auto written = claude::load_claude_config(*config_path);
    // A legacy-named entry that is not ours was left alone above, so it does not count against the
    // result; the product name must be gone altogether.
    if (!written || claude::classify_entry(written->root, claude::product_entry_name, {}) != EntryMatch::Absent ||
        claude::is_ours(claude::classify_entry(written->root, claude::legacy_entry_name, {}))) {
        return reject(ConnectError::verify_failed());
    }
    return connect_result(*backup);
}

// Does not check the location, so a snippet is produced for an executable that
// connect_claude_desktop would refuse.
core::Result<Json> mcp_client_snippet(const OwnExePath& exe) {
    if (!exe) return reject(ConnectError::io(exe.error()));
    return Json(mcp_client_snippet_text(*exe));
}

}  // namespace kestova::desktop
