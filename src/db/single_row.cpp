#include "db/single_row.hpp"

#include <span>

namespace kestova::db {

Result<std::optional<std::vector<SqlValue>>> first_row(Connection& connection, std::string_view sql,
                                                       std::initializer_list<SqlValue> parameters) {
    auto statement = connection.prepare(sql);
    if (!statement) {
        return core::fail(statement.error());
    }
    if (auto bound = statement->bind_all(std::span(parameters.begin(), parameters.size())); !bound) {
        return core::fail(bound.error());
    }
    auto has_row = statement->step();
    if (!has_row) {
        return core::fail(has_row.error());
    }
    if (!*has_row) {
        return std::optional<std::vector<SqlValue>>();
    }
    const Row row = statement->row();
    std::vector<SqlValue> values;
    for (int i = 0; i < row.column_count(); ++i) {
        auto value = row.value(i);
        if (!value) {
            return core::fail(value.error());
        }
        values.push_back(std::move(*value));
    }
    return std::optional(std::move(values));
}

Result<std::int64_t> count_query(Connection& connection, std::string_view sql) {
    auto row = first_row(connection, sql);
    if (!row) {
        return core::fail(row.error());
    }
    if (!*row || (*row)->empty()) {
        return 0;
    }
    const auto* count = std::get_if<std::int64_t>(&(**row)[0]);
    return count ? *count : 0;
}

std::optional<std::string> text_of(const SqlValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return text ? std::optional(*text) : std::nullopt;
}

}  // namespace kestova::db
