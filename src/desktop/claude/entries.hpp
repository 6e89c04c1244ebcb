#pragma once
// The entries of Claude Desktop's "mcpServers" object that belong to this program. An entry is
// ours when its "args" hold the MCP mode's argument ("--mcp-stdio") exactly; the command path
// does not decide it. The expected entry names the executable and that one argument.

#include <filesystem>
#include <string_view>

#include "core/json.hpp"

namespace kestova::desktop::claude {

// The name under which the program registers itself.
inline constexpr std::string_view product_entry_name = "kestova";
// An older name, ours only when its args hold the MCP mode's argument; connect and disconnect
// remove such an entry.
inline constexpr std::string_view legacy_entry_name = "garmin";

enum class EntryMatch {
    Stale,    // ours, but not the expected entry
    Current,  // ours and equal to the expected entry
    Absent,   // no "mcpServers", or no entry of that name
    Foreign,  // an entry of that name that is not ours
};

inline bool is_ours(EntryMatch match) { return match == EntryMatch::Stale || match == EntryMatch::Current; }

// {"command": <exe as text, invalid UTF-8 replaced by U+FFFD>, "args": ["--mcp-stdio"]}
core::Json mcp_server_entry(const std::filesystem::path& exe);

// What `root` ("mcpServers", when present, is an object) holds under `name`, compared with the
// expected entry for `exe`.
EntryMatch classify_entry(const core::Json& root, std::string_view name, const std::filesystem::path& exe);

// JSON values equal as a reader of the file sees them: object keys in any order, arrays element
// by element, texts byte by byte, numbers by kind (integer or real) and value.
bool same_json(const core::Json& a, const core::Json& b);

}  // namespace kestova::desktop::claude
