#pragma once
// The data overview: every table of garmin.db with its row count, and the spans of the
// activities' start times and of the daily summaries' days, in the shape of a list of databases
// that here always holds the one database "garmin.db". Tables are found and counted through the
// read-only SELECT runner.

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

McpResult get_data_overview(const McpServer& server, const Json& arguments);

struct DateRange {
    std::string min;
    std::string max;
};

// Columns 0 and 1 of the first row of `sql`; absent when either is NULL.
core::Result<std::optional<DateRange>> query_min_max(db::Connection& connection, std::string_view sql);
// {"min":…,"max":…}, or nothing for an absent range.
std::optional<Json> date_range_json(const std::optional<DateRange>& range);

}  // namespace kestova::mcp
