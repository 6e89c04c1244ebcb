#include "db/writes.hpp"

#include <array>

namespace kestova::db {

namespace {

// Column names come from the code, never from outside; quoting is what lets a keyword such as
// `end` pass. An embedded quote is doubled as SQL requires.
void append_quoted(std::string& sql, std::string_view name) {
    sql += '"';
    for (const char c : name) {
        if (c == '"') sql += '"';
        sql += c;
    }
    sql += '"';
}

std::string upsert_statement(std::string_view table, std::span<const std::string_view> columns) {
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += ", ";
        append_quoted(sql, columns[i]);
    }
    sql += ") VALUES (";
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += i > 0 ? ", ?" : "?";
    sql += ") ON CONFLICT(";
    if (!columns.empty()) append_quoted(sql, columns.front());
    sql += ") DO UPDATE SET ";
    for (std::size_t i = 1; i < columns.size(); ++i) {
        if (i > 1) sql += ", ";
        append_quoted(sql, columns[i]);
        sql += " = excluded.";
        append_quoted(sql, columns[i]);
    }
    return sql;
}

Result<void> run_with(Connection& connection, std::string_view sql, std::span<const SqlValue> values) {
    auto statement = connection.prepare(sql);
    if (!statement) return fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(values); !bound) return bound;
    return statement->run();
}

constexpr std::array<std::string_view, 38> activity_table_columns{
    "activity_id",
    "name",
    "description",
    "type",
    "laps",
    "sport",
    "sub_sport",
    "training_load",
    "training_effect",
    "anaerobic_training_effect",
    "start_time",
    "stop_time",
    "elapsed_time",
    "moving_time",
    "distance",
    "calories",
    "avg_hr",
    "max_hr",
    "avg_rr",
    "max_rr",
    "avg_cadence",
    "max_cadence",
    "avg_speed",
    "max_speed",
    "ascent",
    "descent",
    "max_temperature",
    "min_temperature",
    "start_lat",
    "start_long",
    "stop_lat",
    "stop_long",
    "hrz_1_time",
    "hrz_2_time",
    "hrz_3_time",
    "hrz_4_time",
    "hrz_5_time",
    "raw_json",
};

}  // namespace

Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values) {
    return run_with(connection, upsert_statement(table, columns), values);
}

Result<void> upsert_activity(Connection& connection, const ActivityRecord& a) {
    const std::array<SqlValue, 38> values{
        a.activity_id,
        sql_value(a.name),
        sql_value(a.description),
        sql_value(a.type),
        sql_value(a.laps),
        sql_value(a.sport),
        sql_value(a.sub_sport),
        sql_value(a.training_load),
        sql_value(a.training_effect),
        sql_value(a.anaerobic_training_effect),
        sql_value(a.start_time),
        sql_value(a.stop_time),
        sql_value(a.elapsed_time),
        sql_value(a.moving_time),
        sql_value(a.distance),
        sql_value(a.calories),
        sql_value(a.avg_hr),
        sql_value(a.max_hr),
        sql_value(a.avg_rr),
        sql_value(a.max_rr),
        sql_value(a.avg_cadence),
        sql_value(a.max_cadence),
        sql_value(a.avg_speed),
        sql_value(a.max_speed),
        sql_value(a.ascent),
        sql_value(a.descent),
        sql_value(a.max_temperature),
        sql_value(a.min_temperature),
        sql_value(a.start_lat),
        sql_value(a.start_long),
        sql_value(a.stop_lat),
        sql_value(a.stop_long),
        sql_value(a.hrz_1_time),
        sql_value(a.hrz_2_time),
        sql_value(a.hrz_3_time),
        sql_value(a.hrz_4_time),
        sql_value(a.hrz_5_time),
        a.raw_json,
    };
    return upsert_row(connection, "activities", activity_table_columns, values);
}

}  // namespace kestova::db
