#pragma once
// Files compiled into the desktop module: each entry is a URL path beginning with "/", its MIME
// type and its bytes, which live for the whole process. The tables are generated at build time
// from folders of files (generate_asset_table.cpp); nothing of them is kept in git.

#include <span>
#include <string_view>

namespace kestova::desktop::shell {

struct Asset {
    std::string_view path;  // "/index.html", "/assets/index-1a2b.js", ...
    std::string_view mime_type;
    std::span<const unsigned char> bytes;
};

class AssetTable {
public:
    // `sorted` is ordered by path, as the generator writes it.
    constexpr AssetTable() = default;
    explicit constexpr AssetTable(std::span<const Asset> sorted) : entries_(sorted) {}

    // The entry of exactly this path; none for any other.
    const Asset* find(std::string_view path) const;
    std::span<const Asset> entries() const { return entries_; }

private:
    std::span<const Asset> entries_;
};

// The web frontend shown in window `main` (the folder KESTOVA_UI_DIST_DIR of the build).
AssetTable embedded_assets();
// The window icon in several sizes (icons/icon-<size>.png).
AssetTable window_icons();

}  // namespace kestova::desktop::shell
