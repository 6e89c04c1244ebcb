/*
 * Builds the data overview by opening the database, listing its tables, counting the rows of each,
 * reading two date spans and packing the lot into one JSON text. The listing and the counts go
 * through run_read_only_select and come back as JSON rows, while the spans are prepared directly
 * on the same connection and read as text. That connection belongs to `opened`, which must outlive
 * the last query. A step that fails ends the call at once, so a partly filled overview is not
 * sent.
 */
#include "mcp/data_overview.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/daily_summary.hpp"
#include "mcp/query_access.hpp"
#include "mcp/read_only_select.hpp"
#include "mcp/resources.hpp"

namespace kestova::mcp {
namespace {

// Wraps a name in double quotes and doubles the quotes inside it, as SQL expects of an identifier:
// a"b becomes "a""b". A table name cannot be bound as a statement parameter, so the count query
// has to carry it in its text, and an unquoted name with a space or a quote would break that
// query.
std::string quoted_identifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    quoted += '"';
    return quoted;
}

struct DateRange {
    std::string min;
    std::string max;
};

// Columns 0 and 1 of the first row of `sql`; absent when either is NULL.
core::Result<std::optional<DateRange>> query_min_max(db::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    auto found = statement->step();
    if (!found) return core::fail(std::move(found.error()));
    if (!*found) return std::optional<DateRange>();
    const db::Row row = statement->row();
    auto min = row.optional_text(row.column_name(0));
    if (!min) return core::fail(std::move(min.error()));
    auto max = row.optional_text(row.column_name(1));
    if (!max) return core::fail(std::move(max.error()));
    // An aggregate over an empty table still yields a row, with NULL in its columns, so it is this
    // test, not the missing-row one, that turns an empty table into an absent range.
    if (!*min || !*max) return std::optional<DateRange>();
    return std::optional<DateRange>(DateRange{std::move(**min), std::move(**max)});
}

// {"min":…,"max":…}, or nothing for an absent range.
std::optional<Json> date_range_json(const std::optional<DateRange>& range) {
    if (!range) return std::nullopt;
    Json json = Json::object();
    json["min"] = range->min;
    json["max"] = range->max;
    return json;
}

}  // namespace

McpResult get_data_overview(const McpServer& server, const Json&) {
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    db::Connection& connection = opened->connection;
    // Serves the two SELECT runner calls, whose errors are QueryErrors; the span queries fail with
    // an AppError and need the other converter.
    const auto failed = [](const QueryError& error) {
        return std::unexpected(to_mcp_error(tool_error_from_query_error(error)));
    };

    auto listed = run_read_only_select(
        connection, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
    if (!listed) return failed(listed.error());
    Json tables = Json::array();
    for (const Json& row : *listed) {
        const auto name = row.find("name");
        if (name == row.end() || !name->is_string()) continue;
        auto counted = run_read_only_select(
            connection, "SELECT count(*) AS row_count FROM " + quoted_identifier(name->get<std::string>()));
        if (!counted) return failed(counted.error());
        Json table = Json::object();
        table["name"] = *name;
        // front() on an empty array is undefined, hence the test first; a row without row_count
        // also gives null rather than an error.
        table["row_count"] = counted->empty() ? Json(nullptr) : counted->front().value("row_count", Json(nullptr));
        tables.push_back(std::move(table));
    }

    Json ranges = Json::object();
    struct Span {
        const char* key;
        std::string_view sql;
    };
    // min() and max() each in a query of its own, so that each is one index seek; in one query
    // together they would scan the whole table on every call.
    for (const Span& span : {Span{"activities.start_time", db::activity_start_time_span_sql},
                             Span{"daily_summary.day", db::daily_summary_day_span_sql}}) {
        auto range = query_min_max(connection, span.sql);
        if (!range) return std::unexpected(to_mcp_error(tool_error_from_app_error(range.error())));
        if (auto json = date_range_json(*range)) ranges[span.key] = std::move(*json);
    }

    Json database = Json::object();
    database["name"] = database_name;
    database["path"] = opened->path.string();
    database["tables"] = std::move(tables);
    // With neither span present the key is left out instead of holding an empty object.
    if (!ranges.empty()) database["date_ranges"] = std::move(ranges);
    Json overview = Json::object();
    overview["databases"] = Json::array({std::move(database)});
    return text_tool_result(overview);
}

}  // namespace kestova::mcp
