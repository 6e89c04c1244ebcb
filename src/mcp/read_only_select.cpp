/*
 * Runs one SELECT and gathers its rows as JSON, stopping at the first failure. The text is checked
 * first, then compiled together with whatever follows it, and the compiled statement is asked
 * whether it is read-only and takes parameters. No row is fetched until all these checks have
 * passed. Rows are collected in memory, so a failure halfway returns the error and drops the rows
 * already gathered.
 */
#include "mcp/read_only_select.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::mcp {
namespace {

// Looks at the text alone: "  (SELECT 1)" loses its blanks and parenthesis and passes, while a
// statement that opens with WITH is refused even if it only reads. Just six letters are compared;
// what follows them is left to the compile step.
bool starts_with_select(std::string_view sql) {
    std::string_view view = core::trim_unicode_whitespace(sql);
    while (!view.empty() && view.front() == '(')
        view.remove_prefix(1);
    view = core::trim_unicode_whitespace(view);
    constexpr std::string_view keyword = "select";
    if (view.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const char c = view[i];
        if (c != keyword[i] && c != keyword[i] - 'a' + 'A') return false;
    }
    return true;
}

QueryError database_error(const core::AppError& error) { return QueryError::database(error.text()); }

// One result row as a JSON object; a BLOB fails it.
std::expected<Json, QueryError> row_json(const db::Row& row, const std::vector<std::string>& names) {
    Json json = Json::object();
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto value = row.stored_value(static_cast<int>(i));
        if (!value) return std::unexpected(database_error(value.error()));
        Json& member = json[names[i]];
        if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
            member = *integer;
        } else if (const auto* real = std::get_if<double>(&*value)) {
            // JSON has no way to write infinity or NaN.
            member = std::isfinite(*real) ? Json(*real) : Json(nullptr);
        } else if (auto* text = std::get_if<std::string>(&*value)) {
            member = std::move(*text);
        } else if (std::holds_alternative<db::Blob>(*value)) {
            return std::unexpected(QueryError::blob_column(names[i]));
        } else {
            member = nullptr;
        }
    }
    return json;
}

}  // namespace

std::expected<std::vector<Json>, QueryError> run_read_only_select(db::Connection& connection, std::string_view sql) {
    if (!starts_with_select(sql))
        return std::unexpected(QueryError::not_read_only("statement does not start with SELECT"));

    auto first = connection.prepare_first(sql);
    if (!first) return std::unexpected(database_error(first.error()));
    if (!first->statement) return std::unexpected(QueryError::database("the text holds no statement"));
    // Whatever follows may be white space, comments and semicolons, but no second statement.
    for (std::string_view rest = first->rest; !rest.empty();) {
        auto next = connection.prepare_first(rest);
        if (!next) return std::unexpected(database_error(next.error()));
        // "SELECT 1; SELECT 2" ends here, because the rest after the first semicolon compiles to a
        // statement of its own.
        if (next->statement) return std::unexpected(QueryError::not_read_only("more than one statement"));
        // Each round must leave a shorter rest; without this test, a rest that stays the same
        // length would be compiled forever.
        if (next->rest.size() >= rest.size()) break;
        rest = next->rest;
    }

    db::Statement& statement = *first->statement;
    if (!statement.is_read_only()) return std::unexpected(QueryError::not_read_only("statement is not read-only"));
    // SQLite reads an unbound parameter as NULL, so running the statement could give a wrong
    // answer without any error.
    if (const int count = statement.parameter_count(); count > 0) {
        return std::unexpected(
            QueryError::database(fmt::format("the statement has {} parameter(s) and the runner binds none", count)));
    }
    auto names = statement.column_names();
    if (!names) return std::unexpected(database_error(names.error()));

    std::vector<Json> rows;
    for (;;) {
        auto more = statement.step();
        if (!more) return std::unexpected(database_error(more.error()));
        // No more rows. A query that matches nothing returns an empty vector, not an error.
        if (!*more) return rows;
        auto row = row_json(statement.row(), *names);
        if (!row) return std::unexpected(std::move(row.error()));
        rows.push_back(std::move(*row));
    }
}

}  // namespace kestova::mcp
