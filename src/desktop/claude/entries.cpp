#include "desktop/claude/entries.hpp"

#include <algorithm>
#include <string>

#include "core/utf8.hpp"
#include "mcp/stdio.hpp"

namespace kestova::desktop::claude {

core::Json mcp_server_entry(const std::filesystem::path& exe) {
    core::Json entry = core::Json::object();
    entry["command"] = core::to_valid_utf8(exe.native());
    entry["args"] = core::Json::array({std::string(mcp::mcp_stdio_argument)});
    return entry;
}

EntryMatch classify_entry(const core::Json& root, std::string_view name, const std::filesystem::path& exe) {
    const auto servers = root.find("mcpServers");
    if (servers == root.end() || !servers->is_object()) return EntryMatch::Absent;
    const auto entry = servers->find(std::string(name));
    if (entry == servers->end()) return EntryMatch::Absent;
    if (!entry->is_object()) return EntryMatch::Foreign;
    const auto args = entry->find("args");
    if (args == entry->end() || !args->is_array()) return EntryMatch::Foreign;
    const bool ours = std::any_of(args->begin(), args->end(), [](const core::Json& argument) {
        return argument.is_string() && argument.get_ref<const std::string&>() == mcp::mcp_stdio_argument;
    });
    if (!ours) return EntryMatch::Foreign;
    return same_json(*entry, mcp_server_entry(exe)) ? EntryMatch::Current : EntryMatch::Stale;
}

bool same_json(const core::Json& a, const core::Json& b) {
    // Signed and unsigned integers are one kind (the parser picks by sign); reals another.
    if (a.is_number_integer() || b.is_number_integer()) {
        return a.is_number_integer() && b.is_number_integer() && a == b;
    }
    if (a.type() != b.type()) return false;
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        // Parsed objects hold each key once, so equal sizes and a match for every key suffice.
        for (const auto& [key, value] : a.items()) {
            const auto other = b.find(key);
            if (other == b.end() || !same_json(value, *other)) return false;
        }
        return true;
    }
    if (a.is_array()) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_json);
    }
    return a == b;
}

}  // namespace kestova::desktop::claude
