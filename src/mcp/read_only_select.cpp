#include "mcp/read_only_select.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <sqlite3.h>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::mcp {
namespace {

// The runner needs what the Statement wrapper keeps to itself: the text after the first
// statement, and each value exactly as stored.
struct Finalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, Finalize>;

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

struct Prepared {
    StatementHandle statement;  // null when the text held no statement
    std::string_view rest;
};

std::expected<Prepared, QueryError> prepare(sqlite3* connection, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, &tail);
    StatementHandle handle(statement);
    if (rc != SQLITE_OK) return std::unexpected(QueryError::database(sqlite3_errmsg(connection)));
    const std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    return Prepared{std::move(handle), sql.substr(used)};
}

}  // namespace

std::expected<std::vector<Json>, QueryError> run_read_only_select(db::Connection& connection, std::string_view sql) {
    if (!starts_with_select(sql))
        return std::unexpected(QueryError::not_read_only("statement does not start with SELECT"));
    if (sql.size() > static_cast<std::size_t>(INT32_MAX))
        return std::unexpected(QueryError::database("statement too long"));
    sqlite3* const handle = connection.handle();

    auto first = prepare(handle, sql);
    if (!first) return std::unexpected(std::move(first.error()));
    if (!first->statement) return std::unexpected(QueryError::database("the text holds no statement"));
    // Whatever follows may be white space, comments and semicolons, but no second statement.
    for (std::string_view rest = first->rest; !rest.empty();) {
        auto next = prepare(handle, rest);
        if (!next) return std::unexpected(std::move(next.error()));
        if (next->statement) return std::unexpected(QueryError::not_read_only("more than one statement"));
        if (next->rest.size() >= rest.size()) break;
        rest = next->rest;
    }

    sqlite3_stmt* const statement = first->statement.get();
    if (!sqlite3_stmt_readonly(statement))
        return std::unexpected(QueryError::not_read_only("statement is not read-only"));
    if (const int count = sqlite3_bind_parameter_count(statement); count > 0) {
        return std::unexpected(
            QueryError::database(fmt::format("the statement has {} parameter(s) and the runner binds none", count)));
    }

    const int columns = sqlite3_column_count(statement);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        if (!name) return std::unexpected(QueryError::database("out of memory"));
        names.emplace_back(name);
    }

    std::vector<Json> rows;
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return std::unexpected(QueryError::database(sqlite3_errmsg(handle)));
        Json row = Json::object();
        for (int i = 0; i < columns; ++i) {
            Json& member = row[names[static_cast<std::size_t>(i)]];
            switch (sqlite3_column_type(statement, i)) {
                case SQLITE_INTEGER:
                    member = static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
                    break;
                case SQLITE_FLOAT: {
                    const double value = sqlite3_column_double(statement, i);
                    member = std::isfinite(value) ? Json(value) : Json(nullptr);
                    break;
                }
                case SQLITE_TEXT: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                    const int bytes = sqlite3_column_bytes(statement, i);
                    if (!text && sqlite3_errcode(handle) == SQLITE_NOMEM) {
                        return std::unexpected(QueryError::database(sqlite3_errmsg(handle)));
                    }
                    member = std::string(text ? text : "", static_cast<std::size_t>(bytes));
                    break;
                }
                case SQLITE_BLOB:
                    return std::unexpected(QueryError::blob_column(names[static_cast<std::size_t>(i)]));
                default:
                    member = nullptr;
                    break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace kestova::mcp
