#pragma once
// The two resources: the status resource "garmin://status" (sync status, resolved path, the one
// database) and the schema template "garmin://schema/{database}" (table names and their CREATE
// statements). Every read opens its own read-only connection and closes it before it answers; a
// missing database file is the error -32603 with the no-data text.

#include <cstdint>
#include <string_view>

#include "mcp/jsonrpc.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

inline constexpr std::string_view database_name = "garmin.db";

// {"resources":[<status resource descriptor>]}
Json resource_list();
// {"resourceTemplates":[<schema template descriptor>]}
Json resource_template_list();

// The answer to resources/read of `uri`. `unknown_code` is the code for a URI that names no
// resource (it depends on the protocol version).
McpResult read_resource(const McpServer& server, std::string_view uri, std::int32_t unknown_code);

}  // namespace kestova::mcp
