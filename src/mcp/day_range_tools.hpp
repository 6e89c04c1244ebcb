#pragma once
// The four day-range tools: get_daily_summary, get_sleep, get_resting_hr and get_hrv. Each reads
// every row of its table in the resolved day range, newest day first, and answers one compact
// JSON array of row objects (every key, in a fixed order; null for an absent value). The database
// is opened before the dates are read, so a missing file is the no-data result even for bad dates.

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/days.hpp"
#include "mcp/query_errors.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

McpResult get_daily_summary(const McpServer& server, const Json& arguments);
McpResult get_sleep(const McpServer& server, const Json& arguments);
McpResult get_resting_hr(const McpServer& server, const Json& arguments);
McpResult get_hrv(const McpServer& server, const Json& arguments);

// InvalidParams "<argument> `<value>` is not a YYYY-MM-DD date".
ToolResult<db::Date> parse_date_argument(std::string_view argument, std::string_view value);
// `date` wins over the bounds; a lone bound is open-ended; none at all is every day. A start
// after the end is InvalidParams "start_date <start> is after end_date <end> (dates are YYYY-MM-DD)".
ToolResult<db::DayRange> resolve_day_range(const std::optional<std::string>& date,
                                           const std::optional<std::string>& start_date,
                                           const std::optional<std::string>& end_date);

}  // namespace kestova::mcp
