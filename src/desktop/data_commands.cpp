#include "desktop/data_commands.hpp"

#include <fmt/format.h>

#include "db/table.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/heart.hpp"
#include "db/tables/sleep.hpp"
#include "desktop/ipc_args.hpp"
#include "desktop/tasks.hpp"

namespace kestova::desktop {
namespace {

using core::AppError;

struct RangeArgs {
    db::DayRange range;
    std::optional<std::uint32_t> limit;
};

// The arguments in their order (start, end, then limit when the command has one), then the range.
std::expected<RangeArgs, core::Json> read_range_args(std::string_view command, const core::Json& args,
                                                     bool with_limit) {
    const auto start = required_text(args, command, "start");
    if (!start) return std::unexpected(core::Json(start.error()));
    const auto end = required_text(args, command, "end");
    if (!end) return std::unexpected(core::Json(end.error()));
    std::optional<std::uint32_t> limit;
    if (with_limit) {
        const auto given = optional_u32(args, command, "limit");
        if (!given) return std::unexpected(core::Json(given.error()));
        limit = *given;
    }
    auto range = parse_day_range_args(*start, *end);
    if (!range) return std::unexpected(reject_with_app_error(range.error()));
    return RangeArgs{*range, limit};
}

// Runs `query(connection)` on the read-only connection and answers its rows as JSON.
template <class Query>
CommandAnswer read_rows(const AppHandle& app, Query&& query) {
    auto rows = run_guarded([&] { return app->db->read(query); });
    if (!rows) {
        return std::unexpected(
            reject_with_app_error(AppError::database(fmt::format("read task failed: {}", rows.error()))));
    }
    if (!*rows) return std::unexpected(reject_with_app_error(rows->error()));
    // Written once, straight to the text the page receives, by the writers the MCP tools share.
    return JsonText{db::rows_to_json(**rows)};
}

template <class Query>
CommandAnswer day_range_read(std::string_view command, const AppHandle& app, const core::Json& args, Query query) {
    auto read = read_range_args(command, args, false);
    if (!read) return std::unexpected(std::move(read.error()));
    return read_rows(app, [&](db::Connection& connection) { return query(connection, read->range); });
}

}  // namespace

core::Result<db::DayRange> parse_day_range_args(std::string_view start, std::string_view end) {
    auto first = db::parse_day(start);
    if (!first) return core::fail(std::move(first.error()));
    auto last = db::parse_day(end);
    if (!last) return core::fail(std::move(last.error()));
    if (*last < *first) {
        return core::fail(AppError::invalid_input(
            fmt::format("start {} is after end {}", db::format_day(*first), db::format_day(*last))));
    }
    return db::DayRange{db::DayRange::Between{*first, *last}};
}

CommandAnswer get_daily_summary(const AppHandle& app, const core::Json& args) {
    return day_range_read("get_daily_summary", app, args, db::query_daily_summary);
}

CommandAnswer get_sleep(const AppHandle& app, const core::Json& args) {
    return day_range_read("get_sleep", app, args, db::query_sleep);
}

CommandAnswer get_heart(const AppHandle& app, const core::Json& args) {
    return day_range_read("get_heart", app, args, db::query_heart);
}

CommandAnswer list_activities(const AppHandle& app, const core::Json& args) {
    auto read = read_range_args("list_activities", args, true);
    if (!read) return std::unexpected(std::move(read.error()));
    const std::uint32_t limit = read->limit.value_or(default_activity_limit);
    return read_rows(app, [&](db::Connection& connection) {
        return db::query_activities(connection, read->range, std::nullopt, limit);
    });
}

}  // namespace kestova::desktop
