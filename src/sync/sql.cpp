/*
 * Runs a statement and copies its first row into a vector that outlives the statement, which ends
 * with the call. Results have two levels: an error means the database call failed, while an empty
 * optional inside a good result means the query gave no row. count_query builds on first_row and
 * folds the empty case into 0.
 */
#include "sync/sql.hpp"

#include <span>

#include "db/sync_state.hpp"

namespace kestova::sync {

core::Result<std::optional<std::vector<db::SqlValue>>> first_row(db::Connection& connection, std::string_view sql,
                                                                 std::initializer_list<db::SqlValue> parameters) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        return core::fail(statement.error());
    }
    if (auto bound = statement->bind_all(std::span(parameters.begin(), parameters.size())); !bound) {
        return core::fail(bound.error());
    }
    // One step is enough: further rows of the query are ignored.
    auto has_row = statement->step();
    if (!has_row) {
        return core::fail(has_row.error());
    }
    if (!*has_row) {
        return std::optional<std::vector<db::SqlValue>>();
    }
    const db::Row row = statement->row();
    std::vector<db::SqlValue> values;
    for (int i = 0; i < row.column_count(); ++i) {
        auto value = row.value(i);
        if (!value) {
            return core::fail(value.error());
        }
        values.push_back(std::move(*value));
    }
    return std::optional(std::move(values));
}

core::Result<std::int64_t> count_query(db::Connection& connection, std::string_view sql) {
    auto row = first_row(connection, sql);
    if (!row) {
        return core::fail(row.error());
    }
    if (!*row || (*row)->empty()) {
        return 0;
    }
    // A first column that holds no 64-bit integer, such as NULL or text, also counts as 0 and is
    // not reported as an error.
    const auto* count = std::get_if<std::int64_t>(&(**row)[0]);
    return count ? *count : 0;
}

// Targets are filled in list order, so those before a failing key already hold their new values
// when the error returns.
core::Result<void> read_sync_state(
    db::Connection& connection, std::initializer_list<std::pair<std::string_view, std::optional<std::string>*>> keys) {
    for (const auto& [key, target] : keys) {
        auto value = db::get_sync_state(connection, key);
        if (!value) {
            return core::fail(value.error());
        }
        *target = std::move(*value);
    }
    return {};
}

std::optional<std::string> text_of(const db::SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text ? std::optional(*text) : std::nullopt;
}

}  // namespace kestova::sync
