#pragma once
// The data overview: every table of garmin.db with its row count, and the spans of the
// activities' start times and of the daily summaries' days, in the shape of a list of databases
// that here always holds the one database "garmin.db". Tables are found and counted through the
// read-only SELECT runner.

#include "mcp/server.hpp"

namespace kestova::mcp {

McpResult get_data_overview(const McpServer& server, const Json& arguments);

}  // namespace kestova::mcp
