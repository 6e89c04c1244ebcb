#pragma once
// The sync status: when the desktop application last tried to sync, whether that worked, and how
// fresh each kind of data is, all as the sync engine stored it. JSON null when no attempt is
// recorded; otherwise an object of eight keys: the five sync_state times and last_error (parsed
// back from its stored JSON text), latest_data and provisional_days. The tool get_sync_status
// answers it; the status resource embeds it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "mcp/query_errors.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

McpResult get_sync_status(const McpServer& server, const Json& arguments);

// Read in one read transaction. Always ToolError::Internal when it fails: a failed read of
// sync_state carries SQLite's message alone.
ToolResult<Json> sync_status_json(db::Connection& connection);

struct LatestData {
    std::optional<std::string> sleep, resting_hr, hrv, daily_summary;
};

core::Result<LatestData> latest_data_days(db::Connection& connection);
// The one column of the one row of `sql`, absent when NULL.
core::Result<std::optional<std::string>> query_latest_day(db::Connection& connection, std::string_view sql);

Json strings_to_json_array(const std::vector<std::string>& texts);

}  // namespace kestova::mcp
