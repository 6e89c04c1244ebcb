#pragma once
// Files of Claude Desktop's config folder in tests: raw bytes in and out, modes, what a folder
// holds, and the fixed time of every backup name.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "desktop/claude/connect_error.hpp"

namespace kestova::desktop::claude {
// Failures read as "Kind: display text" in test output.
inline void PrintTo(const ConnectError& error, std::ostream* out) {
    *out << error.kind_text() << ": " << error.display();
}
}  // namespace kestova::desktop::claude

namespace kestova::desktop::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 2025-01-02 02:04:05 UTC, one hour east: every backup is named "….bak-20250102-030405".
inline constexpr auto backup_time_text = "20250102-030405";
inline core::FakeClock fixed_clock() {
    return core::FakeClock(std::chrono::sys_days{2025y / 1 / 2} + 2h + 4min + 5s, true, 60min);
}

// The bytes of a regular file; none for anything else.
inline std::optional<std::string> read_bytes(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& path, std::string_view bytes,
                        fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    fs::permissions(path, mode);
}

inline fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

// The names in `folder`; empty when it does not exist.
inline std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// `text` with every `placeholder` replaced by `value`.
inline std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
    for (auto at = text.find(placeholder); at != text.npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
    return text;
}

}  // namespace kestova::desktop::test
