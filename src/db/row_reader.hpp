#pragma once
// Reading result rows into records: a field-by-field reader by result-column name, the loop that
// collects every row of a statement, and the day-range query shape that the per-day tables share
// ("SELECT <columns> FROM <table> WHERE <range on day> ORDER BY day DESC", newest first).
// One unreadable row fails the whole query.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

// Reads fields by result-column name, one after another; after the first failure it reads
// nothing more and keeps that error.
class FieldReader {
public:
    explicit FieldReader(const Row& row) : row_(row) {}

    FieldReader& operator()(std::string_view name, std::string& field) { return read(row_.text(name), field); }
    FieldReader& operator()(std::string_view name, std::optional<std::string>& field) {
        return read(row_.optional_text(name), field);
    }
    FieldReader& operator()(std::string_view name, std::optional<std::int64_t>& field) {
        return read(row_.optional_integer(name), field);
    }
    FieldReader& operator()(std::string_view name, std::optional<double>& field) {
        return read(row_.optional_real(name), field);
    }

    // The record, or the first error.
    template <class Record>
    Result<Record> finish(Record&& record) {
        if (error_) return core::fail(std::move(*error_));
        return std::forward<Record>(record);
    }

private:
    template <class T, class Field>
    FieldReader& read(Result<T>&& value, Field& field) {
        if (error_) return *this;
        if (value) {
            field = std::move(*value);
        } else {
            error_ = std::move(value.error());
        }
        return *this;
    }

    const Row& row_;
    std::optional<AppError> error_;
};

// The most rows a day-range query can return when that is known (0 when it is not), for
// reserving the list: records are large, and growing it row by row costs as much as a short read.
std::size_t expected_rows(const DayRange& range);

// Prepares `sql`, binds `parameters` and reads every row with `read`.
template <class Record>
Result<std::vector<Record>> collect_rows(Connection& connection, std::string_view sql,
                                         std::span<const SqlValue> parameters, Result<Record> (*read)(const Row&),
                                         std::size_t expected = 0) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(parameters); !bound) return core::fail(std::move(bound.error()));
    std::vector<Record> records;
    records.reserve(expected);
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return core::fail(std::move(has_row.error()));
        if (!*has_row) return records;
        auto record = read(statement->row());
        if (!record) return core::fail(std::move(record.error()));
        records.push_back(std::move(*record));
    }
}

template <class Record>
Result<std::vector<Record>> query_day_range(Connection& connection, std::string_view table, std::string_view columns,
                                            const DayRange& range, Result<Record> (*read)(const Row&)) {
    const auto where = day_range_where(range, "day");
    const auto sql = fmt::format("SELECT {} FROM {} WHERE {} ORDER BY day DESC", columns, table, where.condition);
    return collect_rows(connection, sql, where.parameters, read, expected_rows(range));
}

}  // namespace kestova::db
