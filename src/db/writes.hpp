#pragma once
// Row writes. Every function runs on the caller's connection inside whatever transaction the
// caller holds; none begins or ends one. The sync_state record is db/sync_state's.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace kestova::db {

// Optional values become NULL.
template <class T>
SqlValue sql_value(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

// INSERT INTO table (...) VALUES (...) ON CONFLICT(first column) DO UPDATE SET every other
// column. `columns` are unquoted names in schema order, key first; one value per column.
Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values);

}  // namespace kestova::db
