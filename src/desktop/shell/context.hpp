#pragma once
// The application context: the desktop application's fixed configuration, compiled in and built
// once at start-up (on a thread of its own) before the window layer is built from it. Nothing in
// it is read from a file or changes while the program runs.

#include <span>
#include <string_view>
#include <vector>

#include "desktop/shell/asset_table.hpp"

namespace kestova::desktop::shell {

struct Identity {
    std::string_view product_name = "Kestova";            // window title, log file name
    std::string_view version;                             // the build's version, "0.2.1"
    std::string_view identifier = "app.morvane.desktop";  // program name (WM_CLASS), folders
    std::string_view package = "kestova";
};

// Window `main`, created when the event loop starts. The system places it; it has no maximum
// size, keeps the native frame and is shown and focused at once.
struct WindowSettings {
    std::string_view label = "main";
    std::string_view title = "Kestova";
    std::string_view url = "index.html";  // a path of the embedded assets
    int width = 1100;
    int height = 760;
    int min_width = 720;
    int min_height = 520;
    bool resizable = true;
    bool maximizable = true;
    bool decorations = true;
};

// One size of the default window icon, decoded.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows of width * 4 bytes, no padding
};

struct AppContext {
    Identity identity;
    WindowSettings main_window;
    AssetTable assets;
    // Empty when no icon could be decoded: the windows then have no default icon.
    std::vector<IconImage> icons;
    // The framework operations window `main` may call (framework_ops.hpp).
    std::span<const std::string_view> allowed_operations;
};

// Builds the context around the embedded frontend `assets`, decoding the PNG files of `icons`.
AppContext build_context(AssetTable assets, AssetTable icons);

}  // namespace kestova::desktop::shell
