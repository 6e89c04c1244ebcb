/*
 * Sets up the table of tools offered to clients and the description the server gives of itself.
 * mcp_tool_router pairs each tool name with its description, parameter schema and handler, then
 * moves the table into an McpServer, where find_tool looks names up. Handlers are plain functions
 * without state of their own; they get the server as an argument and can read the database path
 * from it. Names and descriptions are views of string literals, so they stay valid for the whole
 * process.
 */
#include "mcp/server.hpp"

#include <algorithm>

#include "kestova/version.hpp"
#include "mcp/activity_tools.hpp"
#include "mcp/data_overview.hpp"
#include "mcp/day_range_tools.hpp"
#include "mcp/schemas.hpp"
#include "mcp/sync_status.hpp"

namespace kestova::mcp {
namespace {

// The four day-range descriptions differ only in what they return.
#define KESTOVA_DAY_RANGE_DESCRIPTION(what)                                                                  \
    "Return " what                                                                                           \
    " for one day or a date range. Dates are YYYY-MM-DD. `date` wins over "                                  \
    "`start_date`/`end_date`; a lone bound is open-ended; no arguments returns the full history. Durations " \
    "given as HH:MM:SS also come with a `*_seconds` value next to them; `day` is plain YYYY-MM-DD."

// The macro joins literals at compile time; this text begins "Return daily summary metrics for one
// day or a date range." Its argument must be a string literal that reads well between "Return" and
// "for one day".
constexpr std::string_view daily_summary_description = KESTOVA_DAY_RANGE_DESCRIPTION("daily summary metrics");
constexpr std::string_view sleep_description = KESTOVA_DAY_RANGE_DESCRIPTION("sleep metrics");
constexpr std::string_view resting_hr_description = KESTOVA_DAY_RANGE_DESCRIPTION("resting heart rate");
constexpr std::string_view hrv_description = KESTOVA_DAY_RANGE_DESCRIPTION("heart rate variability metrics");
#undef KESTOVA_DAY_RANGE_DESCRIPTION

constexpr std::string_view list_activities_description =
    "List Garmin activities with optional date range, sport, and row limit filters. Dates are YYYY-MM-DD.";
constexpr std::string_view get_activity_description =
    "Return one Garmin activity by id, optionally including lap summaries.";
constexpr std::string_view data_overview_description =
    "List discovered GarminDB files with table counts and date ranges. Here that is the one database, garmin.db.";
// By the dating rule in this text, the night from Monday to Tuesday is found under Tuesday.
constexpr std::string_view sync_status_description =
    "Return the last Garmin sync run and how fresh the data is, or null if no sync has been attempted.\n\n"
    "`latest_data` gives the most recent day with data per metric. Garmin dates overnight metrics by the morning "
    "you wake up, so sleep, resting HR and HRV for day D cover the night ending on the morning of D. "
    "`provisional_days` were fetched before the day ended and may still change (resting HR especially); they are "
    "re-fetched on the next sync. A successful sync whose `latest_data` lags today means Garmin Connect had no "
    "newer data at sync time, not that the sync was skipped.";

}  // namespace

// The pointer leads into tools_, so it must not be used after this server is destroyed or assigned
// to.
const Tool* McpServer::find_tool(std::string_view name) const {
    const auto found = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& tool) { return tool.name == name; });
    return found == tools_.end() ? nullptr : &*found;
}

Json McpServer::server_info() {
    Json capabilities = Json::object();
    // An empty object still announces the capability; without the key, a client would take it that
    // the server offers no resources.
    capabilities["resources"] = Json::object();
    capabilities["tools"] = Json::object();
    Json server = Json::object();
    server["name"] = server_name;
    server["version"] = kestova::version;
    // Session::initialize copies each member of this object into its answer, so a key added here
    // shows up there as well.
    Json info = Json::object();
    info["capabilities"] = std::move(capabilities);
    info["serverInfo"] = std::move(server);
    return info;
}

McpServer mcp_tool_router(std::optional<std::filesystem::path> db_path) {
    // One schema serves the four day-range tools and the next one the two tools without
    // parameters. They are const because a change made through one tool would show in the others.
    const auto day_range = std::make_shared<const Json>(day_range_params_schema());
    const auto empty = std::make_shared<const Json>(empty_object_schema());
    // The names must be unique: find_tool stops at the first match, so it would never return a
    // later entry with the same name.
    std::vector<Tool> tools = {
        {"get_daily_summary", daily_summary_description, day_range, get_daily_summary},
        {"get_sleep", sleep_description, day_range, get_sleep},
        {"get_resting_hr", resting_hr_description, day_range, get_resting_hr},
        {"get_hrv", hrv_description, day_range, get_hrv},
        {"list_activities", list_activities_description, std::make_shared<const Json>(list_activities_params_schema()),
         list_activities},
        {"get_activity", get_activity_description, std::make_shared<const Json>(get_activity_params_schema()),
         get_activity},
        {"get_data_overview", data_overview_description, empty, get_data_overview},
        {"get_sync_status", sync_status_description, empty, get_sync_status},
    };
    return McpServer(std::move(db_path), std::move(tools));
}

}  // namespace kestova::mcp
