#include "platform/known_folders.hpp"

#include <cstdlib>

namespace kestova::platform {

namespace {

// The XDG base-directory rule: the variable when it holds an absolute path (a relative one is
// to be ignored), else the fallback under $HOME.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* home_fallback) {
    if (const char* value = std::getenv(variable); value && *value) {
        std::filesystem::path path(value);
        if (path.is_absolute()) return path;
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        std::filesystem::path path(home);
        if (path.is_absolute()) return path / home_fallback;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> local_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> roaming_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<std::filesystem::path> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace kestova::platform
