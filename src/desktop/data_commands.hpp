#pragma once
// The four read commands of the data cards, run as tasks: each reads the rows of a range of
// days {start, end} (YYYY-MM-DD, both inclusive) on the read-only connection of Db, newest
// first, and answers the JSON array of their row objects, written by the owners in db/tables
// that the MCP tools use too. A store that does not exist yet is created and migrated first, so
// the first read answers [].
//
//   get_daily_summary  daily_summary rows
//   get_sleep          sleep rows
//   get_heart          each resting-HR day with that night's HRV
//   list_activities    activities starting on those days, at most `limit` (absent or null: 20;
//                      0 refused, above 100 taken as 100)

#include <string_view>

#include "core/app_error.hpp"
#include "db/days.hpp"
#include "desktop/command.hpp"

namespace kestova::desktop {

inline constexpr std::uint32_t default_activity_limit = 20;

CommandAnswer get_daily_summary(const AppHandle& app, const core::Json& args);
CommandAnswer get_sleep(const AppHandle& app, const core::Json& args);
CommandAnswer get_heart(const AppHandle& app, const core::Json& args);
CommandAnswer list_activities(const AppHandle& app, const core::Json& args);

// Between(start, end). InvalidInput "`<text>` is not a YYYY-MM-DD date" for the first bad day,
// start before end; "start <start> is after end <end>" when they are the wrong way round.
core::Result<db::DayRange> parse_day_range_args(std::string_view start, std::string_view end);

}  // namespace kestova::desktop
