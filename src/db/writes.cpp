/*
 * Builds and runs the insert-or-update statement for one row of a table. The statement text
 * depends on the table and column names alone; the values travel separately as bound parameters.
 */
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

// For table sleep with columns day and score this gives INSERT INTO sleep ("day", "score") VALUES
// (?, ?) ON CONFLICT("day") DO UPDATE SET "score" = excluded."score". The table name goes in
// unquoted.
std::string upsert_statement(std::string_view table, std::span<const std::string_view> columns) {
    std::string sql = "INSERT INTO ";
    sql += table;
    sql += " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) sql += ", ";
        append_quoted(sql, columns[i]);
    }
    sql += ") VALUES (";
    // The placeholders are positional, so the values must come in the order of `columns`.
    for (std::size_t i = 0; i < columns.size(); ++i)
        sql += i > 0 ? ", ?" : "?";
    sql += ") ON CONFLICT(";
    if (!columns.empty()) append_quoted(sql, columns.front());
    sql += ") DO UPDATE SET ";
    // Starts at 1: the key identifies the row and is not reassigned.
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
    // A failed bind returns before the statement runs, so nothing is written.
    if (auto bound = statement->bind_all(values); !bound) return bound;
    return statement->run();
}

}  // namespace

Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values) {
    return run_with(connection, upsert_statement(table, columns), values);
}

}  // namespace kestova::db
