#include "mcp/sync_status.hpp"

#include <vector>

#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

// A stored last_error is the sync engine's JSON text; anything else is shown as an unknown error.
Json parse_last_error(const std::string& text) {
    // The shared reader also refuses a stored value nested too deep to write out safely.
    if (auto parsed = core::parse_json(text)) return std::move(*parsed);
    Json unknown = Json::object();
    unknown["kind"] = "Unknown";
    unknown["message"] = text;
    unknown["at"] = "";
    return unknown;
}

// The first column of a row, by the name the statement gave it.
core::Result<std::optional<std::string>> first_column_text(const db::Row& row) {
    return row.optional_text(row.column_name(0));
}

}  // namespace

ToolResult<std::optional<std::string>> read_sync_state(db::Connection& connection, std::string_view key) {
    const auto internal = [](const core::AppError& error) {
        return std::unexpected(ToolError::internal(error.text()));
    };
    auto statement = connection.prepare("SELECT value FROM sync_state WHERE key = ?1");
    if (!statement) return internal(statement.error());
    if (auto bound = statement->bind(1, db::SqlValue(std::string(key))); !bound) return internal(bound.error());
    auto found = statement->step();
    if (!found) return internal(found.error());
    if (!*found) return std::optional<std::string>();
    auto value = statement->row().text("value");
    if (!value) return internal(value.error());
    return std::optional<std::string>(std::move(*value));
}

namespace {

struct LatestData {
    std::optional<std::string> sleep, resting_hr, hrv, daily_summary;
};

// The one column of the one row of `sql`, absent when NULL.
core::Result<std::optional<std::string>> query_latest_day(db::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    auto found = statement->step();
    if (!found) return core::fail(std::move(found.error()));
    if (!*found) return std::optional<std::string>();
    return first_column_text(statement->row());
}

core::Result<LatestData> latest_data_days(db::Connection& connection) {
    LatestData latest;
    struct Query {
        std::optional<std::string> LatestData::*member;
        std::string_view sql;
    };
    for (const Query& query : {
             Query{&LatestData::sleep,
                   "SELECT max(day) FROM sleep WHERE total_sleep IS NOT NULL AND total_sleep != '00:00:00'"},
             Query{&LatestData::resting_hr, "SELECT max(day) FROM resting_hr WHERE resting_heart_rate > 0"},
             Query{&LatestData::hrv, "SELECT max(day) FROM hrv WHERE last_night_avg > 0"},
             Query{&LatestData::daily_summary, "SELECT max(day) FROM daily_summary"},
         }) {
        auto day = query_latest_day(connection, query.sql);
        if (!day) return core::fail(std::move(day.error()));
        latest.*query.member = std::move(*day);
    }
    return latest;
}

// Ascending.
core::Result<std::vector<std::string>> query_provisional_days(db::Connection& connection) {
    auto statement = connection.prepare("SELECT day FROM sync_days WHERE status = 'provisional' ORDER BY day");
    if (!statement) return core::fail(std::move(statement.error()));
    std::vector<std::string> days;
    for (;;) {
        auto more = statement->step();
        if (!more) return core::fail(std::move(more.error()));
        if (!*more) return days;
        auto day = statement->row().text("day");
        if (!day) return core::fail(std::move(day.error()));
        days.push_back(std::move(*day));
    }
}

Json strings_to_json_array(const std::vector<std::string>& texts) {
    Json array = Json::array();
    for (const auto& text : texts)
        array.push_back(text);
    return array;
}

}  // namespace

ToolResult<Json> sync_status_json(db::Connection& connection) {
    // One read transaction: the values come from one committed state of the desktop's sync.
    auto snapshot = db::Transaction::begin(connection, "BEGIN DEFERRED");
    if (!snapshot) return std::unexpected(ToolError::internal(snapshot.error().text()));
    auto started = read_sync_state(connection, "last_attempt_started_at");
    if (!started) return std::unexpected(std::move(started.error()));
    if (!*started) return Json(nullptr);
    auto last_error = read_sync_state(connection, "last_error");
    if (!last_error) return std::unexpected(std::move(last_error.error()));

    Json status = Json::object();
    status["last_attempt_started_at"] = **started;
    for (const char* key : {"last_attempt_finished_at", "last_success_at", "last_error", "activities_synced_at",
                            "first_sync_completed_at"}) {
        if (std::string_view(key) == "last_error") {
            status[key] = *last_error ? parse_last_error(**last_error) : Json(nullptr);
            continue;
        }
        auto value = read_sync_state(connection, key);
        if (!value) return std::unexpected(std::move(value.error()));
        status[key] = core::optional_json(*value);
    }

    auto latest = latest_data_days(connection);
    if (!latest) return std::unexpected(tool_error_from_app_error(latest.error()));
    Json latest_data = Json::object();
    latest_data["sleep"] = core::optional_json(latest->sleep);
    latest_data["resting_hr"] = core::optional_json(latest->resting_hr);
    latest_data["hrv"] = core::optional_json(latest->hrv);
    latest_data["daily_summary"] = core::optional_json(latest->daily_summary);
    status["latest_data"] = std::move(latest_data);

    auto provisional = query_provisional_days(connection);
    if (!provisional) return std::unexpected(tool_error_from_app_error(provisional.error()));
    status["provisional_days"] = strings_to_json_array(*provisional);
    if (auto ended = snapshot->commit(); !ended) return std::unexpected(ToolError::internal(ended.error().text()));
    return status;
}

McpResult get_sync_status(const McpServer& server, const Json&) {
    auto opened = open_data_db(server);
    if (!opened) return tool_answer(opened.error());
    auto status = sync_status_json(opened->connection);
    if (!status) return std::unexpected(to_mcp_error(status.error()));
    return text_tool_result(*status);
}

}  // namespace kestova::mcp
