#include "desktop/shell/asset_table.hpp"

#include <algorithm>

namespace kestova::desktop::shell {

const Asset* AssetTable::find(std::string_view path) const {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), path,
                                        [](const Asset& entry, std::string_view key) { return entry.path < key; });
    return found != entries_.end() && found->path == path ? &*found : nullptr;
}

}  // namespace kestova::desktop::shell
