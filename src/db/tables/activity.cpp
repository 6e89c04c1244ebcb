/*
 * Stores activities and reads them back through one column table, `fields`, which the upsert, the
 * select lists, the row reader and the JSON writer share, so SQL and output stay in step. A query
 * builds its SELECT from the table, hands read_activity_row to collect_rows to make the records,
 * and write_row turns a record into JSON. Lookups that need a single value go through first_value
 * instead. Database errors come back to the caller as failed Results.
 */
#include "db/tables/activity.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "db/table.hpp"

namespace kestova::db {
namespace {

using A = ActivityRow;

// The order here is the order of the JSON keys, and each name serves as both SQL column and key,
// so renaming or moving an entry changes the output too. A `seconds` entry takes its number from
// the text members named after it; hrz_seconds takes five, zone 1 first.
constexpr auto fields = std::tuple{
    column("activity_id", &A::activity_id),
    column("name", &A::name),
    column("description", &A::description),
    column("type", &A::type),
    column("laps", &A::laps),
    column("sport", &A::sport),
    column("sub_sport", &A::sub_sport),
    column("training_load", &A::training_load),
    column("training_effect", &A::training_effect),
    column("anaerobic_training_effect", &A::anaerobic_training_effect),
    column("start_time", &A::start_time),
    column("stop_time", &A::stop_time),
    column("elapsed_time", &A::elapsed_time),
    seconds("elapsed_seconds", &A::elapsed_seconds, &A::elapsed_time),
    column("moving_time", &A::moving_time),
    seconds("moving_seconds", &A::moving_seconds, &A::moving_time),
    column("distance", &A::distance),
    column("calories", &A::calories),
    column("avg_hr", &A::avg_hr),
    column("max_hr", &A::max_hr),
    column("avg_rr", &A::avg_rr),
    column("max_rr", &A::max_rr),
    column("avg_cadence", &A::avg_cadence),
    column("max_cadence", &A::max_cadence),
    column("avg_speed", &A::avg_speed),
    column("max_speed", &A::max_speed),
    column("ascent", &A::ascent),
    column("descent", &A::descent),
    column("max_temperature", &A::max_temperature),
    column("min_temperature", &A::min_temperature),
    column("start_lat", &A::start_lat),
    column("start_long", &A::start_long),
    column("stop_lat", &A::stop_lat),
    column("stop_long", &A::stop_long),
    column("hrz_1_time", &A::hrz_1_time),
    column("hrz_2_time", &A::hrz_2_time),
    column("hrz_3_time", &A::hrz_3_time),
    column("hrz_4_time", &A::hrz_4_time),
    column("hrz_5_time", &A::hrz_5_time),
    seconds("hrz_seconds", &A::hrz_seconds, &A::hrz_1_time, &A::hrz_2_time, &A::hrz_3_time, &A::hrz_4_time,
            &A::hrz_5_time),
    raw_json(&A::raw_json),
};

constexpr std::uint32_t max_limit = 100;

// The value of the first column of the first row, or none when there is no row.
Result<std::optional<SqlValue>> first_value(Connection& connection, std::string_view sql,
                                            std::span<const SqlValue> parameters) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(parameters); !bound) return core::fail(std::move(bound.error()));
    auto has_row = statement->step();
    if (!has_row) return core::fail(std::move(has_row.error()));
    // No row and a row holding NULL are different answers: the first gives an empty optional, the
    // second an optional that holds a NULL value. has_activity relies on the first,
    // newest_activity_start must handle both.
    if (!*has_row) return std::optional<SqlValue>();
    auto value = statement->row().value(0);
    if (!value) return core::fail(std::move(value.error()));
    return std::optional<SqlValue>(std::move(*value));
}

}  // namespace

Result<void> upsert_activity(Connection& connection, const ActivityRow& activity) {
    return upsert<fields>(connection, "activities", activity);
}

Result<bool> has_activity(Connection& connection, std::string_view activity_id) {
    const std::array<SqlValue, 1> id{std::string(activity_id)};
    auto found = first_value(connection, "SELECT 1 FROM activities WHERE activity_id = ?1", id);
    if (!found) return core::fail(std::move(found.error()));
    return found->has_value();
}

Result<std::optional<std::string>> newest_activity_start(Connection& connection) {
    auto newest = first_value(connection, "SELECT MAX(start_time) FROM activities", {});
    if (!newest) return core::fail(std::move(newest.error()));
    // MAX over an empty table still yields one row, holding NULL, so an engaged optional is not
    // enough; get_if gives nullptr for anything but text, and the result is then none.
    const auto* text = *newest ? std::get_if<std::string>(&**newest) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

Result<std::vector<ActivityRow>> query_activities(Connection& connection, const DayRange& range,
                                                  const std::optional<std::string>& sport, std::uint32_t limit) {
    // Zero is refused before the clamp, which only lowers: 250 becomes 100, 20 stays 20.
    if (limit == 0) return core::fail(AppError::invalid_input("limit must be at least 1"));
    limit = std::min(limit, max_limit);

    // A text that goes on past the day sorts after the day alone, so comparing the whole
    // start_time with a last day would drop that day's activities.
    auto where = day_range_where(range, "substr(start_time, 1, 10)");
    std::string sql = fmt::format("SELECT {} FROM activities WHERE {}", select_list<fields>(), where.condition);
    // The value is appended first, so the size of the list is its own placeholder number: after
    // two range parameters sport becomes ?3, with none it is ?1.
    if (sport) {
        where.parameters.emplace_back(*sport);
        sql += fmt::format(" AND sport = ?{}", where.parameters.size());
    }
    sql += fmt::format(" ORDER BY start_time DESC, activity_id LIMIT {}", limit);
    // Zero from expected_rows means there is no figure to use, and limit is passed on instead.
    // With 7 expected and a limit of 20 the last argument is 7; with 0 expected it is 20.
    const std::size_t expected = expected_rows(range);
    return collect_rows(connection, sql, where.parameters, &read_activity_row,
                        expected > 0 ? std::min<std::size_t>(expected, limit) : limit);
}

Result<std::optional<ActivityRow>> query_activity(Connection& connection, std::string_view activity_id) {
    const std::array<SqlValue, 1> id{std::string(activity_id)};
    auto rows =
        collect_rows(connection, fmt::format("SELECT {} FROM activities WHERE activity_id = ?1", select_list<fields>()),
                     id, &read_activity_row, 1);
    if (!rows) return core::fail(std::move(rows.error()));
    if (rows->empty()) return std::optional<ActivityRow>();
    return std::optional<ActivityRow>(std::move(rows->front()));
}

Result<ActivityRow> read_activity_row(const Row& row) { return read_fields<ActivityRow>(fields, row); }

void write_row(core::JsonWriter& out, const ActivityRow& row) { write_fields(out, fields, row); }

void write_row(core::JsonWriter& out, const ActivityRow& row, const std::function<void(core::JsonWriter&)>& laps) {
    write_fields(out, fields, row, [&](std::string_view key, core::JsonWriter& writer) {
        // Returning true tells write_fields that key and value are already written; false leaves
        // the field to it. Testing `laps` first matters because calling an empty std::function
        // throws.
        if (!laps || key != "laps") return false;
        writer.key(key);
        laps(writer);
        return true;
    });
}

}  // namespace kestova::db
