#include "db/writes.hpp"

#include <array>

#include "core/json.hpp"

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

}  // namespace

Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values) {
    return run_with(connection, upsert_statement(table, columns), values);
}

Result<void> upsert_sync_state(Connection& connection, std::string_view key, std::string_view value,
                               std::string_view updated_at) {
    const std::array<SqlValue, 3> values{std::string(key), std::string(value), std::string(updated_at)};
    return run_with(connection,
                    "INSERT INTO sync_state (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
                    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                    values);
}

Result<std::optional<std::string>> get_sync_state(Connection& connection, std::string_view key) {
    auto statement = connection.prepare("SELECT value FROM sync_state WHERE key = ?1");
    if (!statement) return fail(std::move(statement.error()));
    if (auto bound = statement->bind(1, std::string(key)); !bound) return fail(std::move(bound.error()));
    auto has_row = statement->step();
    if (!has_row) return fail(std::move(has_row.error()));
    if (!*has_row) return std::optional<std::string>();
    auto value = statement->row().value(0);
    if (!value) return fail(std::move(value.error()));
    auto* text = std::get_if<std::string>(&*value);
    if (!text) return fail(AppError::database("sync_state value is not text"));
    return std::optional<std::string>(std::move(*text));
}

Result<void> delete_sync_state(Connection& connection) {
    const std::array<SqlValue, 1> values{std::string(last_error_key)};
    return run_with(connection, "DELETE FROM sync_state WHERE key = ?1", values);
}

std::string last_error_json(const AppError& error, std::string_view at) {
    core::Json json = core::Json::object();
    json["kind"] = std::string(error.kind_name());
    json["message"] = error.message();
    json["at"] = std::string(at);
    return core::to_compact_json(json);
}

}  // namespace kestova::db
