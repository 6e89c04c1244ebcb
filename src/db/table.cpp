#include "db/table.hpp"

#include <algorithm>
#include <chrono>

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

namespace table_detail {

Result<std::int64_t> read_value(const Row& row, std::string_view name, const std::int64_t*) {
    auto value = row.optional_integer(name);
    if (!value) return core::fail(std::move(value.error()));
    if (!*value) {
        return core::fail(
            AppError::database(fmt::format("invalid column type null at index {}, name {} (expected integer)",
                                           row.column_index(name).value_or(-1), name)));
    }
    return **value;
}

}  // namespace table_detail

std::size_t expected_rows(const DayRange& range) {
    constexpr std::size_t cap = 4096;
    if (std::holds_alternative<DayRange::Day>(range.value)) return 1;
    if (const auto* between = std::get_if<DayRange::Between>(&range.value)) {
        const auto days = (std::chrono::sys_days(between->last) - std::chrono::sys_days(between->first)).count() + 1;
        return days > 0 ? std::min<std::size_t>(static_cast<std::size_t>(days), cap) : 0;
    }
    return 0;
}

}  // namespace kestova::db
