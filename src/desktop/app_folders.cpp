#include "desktop/app_folders.hpp"

#include <fmt/format.h>

#include "platform/known_folders.hpp"

namespace kestova::desktop {
namespace fs = std::filesystem;

AppFolders app_folders(const fs::path& database_path) {
    const fs::path data = database_path.parent_path();
    const auto cache = platform::cache_dir();
    return AppFolders{
        .data = data,
        .logs = data / "logs",
        .webview_data = data / "webview",
        .webview_cache = cache ? *cache / data.filename() : data / "cache",
    };
}

std::expected<void, std::string> create_app_folder(const AppFolders& folders, const fs::path& folder) {
    std::error_code code;
    if (!fs::is_directory(folders.data, code)) {
        if (fs::create_directories(folders.data, code)) {
            fs::permissions(folders.data, fs::perms::owner_all, fs::perm_options::replace, code);
        }
        if (code) {
            return std::unexpected(
                fmt::format("cannot create the folder {}: {}", folders.data.string(), code.message()));
        }
    }
    fs::create_directories(folder, code);
    if (code) {
        return std::unexpected(fmt::format("cannot create the folder {}: {}", folder.string(), code.message()));
    }
    return {};
}

}  // namespace kestova::desktop
