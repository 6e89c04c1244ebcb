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
#include "db/table.hpp"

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

}  // namespace kestova::db
