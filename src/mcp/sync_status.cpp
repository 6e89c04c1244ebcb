/*
 * Gathers the stored sync state into one JSON value and wraps it as a tool's answer.
 * get_sync_status opens the data database and lends its connection to sync_status_json, which does
 * the reads inside one transaction: the sync state first, then the newest day of four kinds of
 * data through a shared query helper, then the provisional days. The first read that fails ends
 * the work, so a partly filled object is never returned.
 */
#include "mcp/sync_status.hpp"

#include <vector>

#include "db/sync_state.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/hrv.hpp"
#include "db/tables/resting_hr.hpp"
#include "db/tables/sleep.hpp"
#include "db/tables/sync_days.hpp"
#include "mcp/query_access.hpp"

namespace kestova::mcp {
namespace {

// The first column of a row, by the name the statement gave it.
core::Result<std::optional<std::string>> first_column_text(const db::Row& row) {
    return row.optional_text(row.column_name(0));
}

struct LatestData {
    std::optional<std::string> sleep, resting_hr, hrv, daily_summary;
};

// The one column of the one row of `sql`, absent when NULL.
core::Result<std::optional<std::string>> query_latest_day(db::Connection& connection, std::string_view sql) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    auto found = statement->step();
    if (!found) return core::fail(std::move(found.error()));
    // No row at all gives the same absent value as a NULL column, not an error.
    if (!*found) return std::optional<std::string>();
    return first_column_text(statement->row());
}

core::Result<LatestData> latest_data_days(db::Connection& connection) {
    LatestData latest;
    struct Query {
        // A pointer to member ties each statement to the field it fills, so one loop serves them
        // all. A further kind of data needs a field, an entry in this list and a key in
        // sync_status_json.
        std::optional<std::string> LatestData::*member;
        std::string_view sql;
    };
    for (const Query& query : {
             Query{&LatestData::sleep, db::sleep_latest_day_sql},
             Query{&LatestData::resting_hr, db::resting_hr_latest_day_sql},
             Query{&LatestData::hrv, db::hrv_latest_day_sql},
             Query{&LatestData::daily_summary, db::daily_summary_latest_day_sql},
         }) {
        auto day = query_latest_day(connection, query.sql);
        // One failed query discards the days already found.
        if (!day) return core::fail(std::move(day.error()));
        latest.*query.member = std::move(*day);
    }
    return latest;
}

Json strings_to_json_array(const std::vector<std::string>& texts) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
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
    auto record = db::read_sync_state(connection);
    if (!record) return std::unexpected(ToolError::internal(record.error().text()));
    // A missing start time means no attempt is recorded: the answer is JSON null, and the newest
    // days and provisional days are not queried. It also guarantees the value dereferenced below.
    if (!record->last_attempt_started_at) return Json(nullptr);

    Json status = Json::object();
    status["last_attempt_started_at"] = *record->last_attempt_started_at;
    status["last_attempt_finished_at"] = core::optional_json(record->last_attempt_finished_at);
    status["last_success_at"] = core::optional_json(record->last_success_at);
    // Unlike the times, the error is stored as JSON text, so it goes through last_error_value
    // instead of being copied as a string.
    status["last_error"] = record->last_error ? db::last_error_value(*record->last_error) : Json(nullptr);
    status["activities_synced_at"] = core::optional_json(record->activities_synced_at);
    status["first_sync_completed_at"] = core::optional_json(record->first_sync_completed_at);

    auto latest = latest_data_days(connection);
    if (!latest) return std::unexpected(tool_error_from_app_error(latest.error()));
    Json latest_data = Json::object();
    latest_data["sleep"] = core::optional_json(latest->sleep);
    latest_data["resting_hr"] = core::optional_json(latest->resting_hr);
    latest_data["hrv"] = core::optional_json(latest->hrv);
    latest_data["daily_summary"] = core::optional_json(latest->daily_summary);
    status["latest_data"] = std::move(latest_data);

    auto provisional = db::query_provisional_days(connection);
    if (!provisional) return std::unexpected(tool_error_from_app_error(provisional.error()));
    status["provisional_days"] = strings_to_json_array(*provisional);
    // Ends the transaction only after the last read. If that fails, the finished status is dropped
    // and an internal error is returned.
    if (auto ended = snapshot->commit(); !ended) return std::unexpected(ToolError::internal(ended.error().text()));
    return status;
}

McpResult get_sync_status(const McpServer& server, const Json&) {
    auto opened = open_data_db(server);
    // The two failures take different routes: one in opening goes through tool_answer, while a
    // failed read below becomes the error side of McpResult.
    if (!opened) return tool_answer(opened.error());
    auto status = sync_status_json(opened->connection);
    if (!status) return std::unexpected(to_mcp_error(status.error()));
    return text_tool_result(*status);
}

}  // namespace kestova::mcp
