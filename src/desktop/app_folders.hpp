#pragma once
// The desktop application's own folders, all named after its identifier app.morvane.desktop:
// the data folder beside garmin.db (created 0700), its "logs" folder, and the web views' data
// and cache folders. Nothing is created here.

#include <expected>
#include <filesystem>
#include <string>

namespace kestova::desktop {

struct AppFolders {
    std::filesystem::path data;           // <local data>/app.morvane.desktop
    std::filesystem::path logs;           // data/logs
    std::filesystem::path webview_data;   // data/webview
    std::filesystem::path webview_cache;  // <cache>/app.morvane.desktop, else data/cache
};

// From the database path's folder (db::database_path) and the platform's cache folder.
AppFolders app_folders(const std::filesystem::path& database_path);

// Creates `folder` and its missing parents; the application data folder itself, when it is
// created here, gets mode 0700. The system's text on failure.
std::expected<void, std::string> create_app_folder(const AppFolders& folders, const std::filesystem::path& folder);

}  // namespace kestova::desktop
