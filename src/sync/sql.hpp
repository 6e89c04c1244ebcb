#pragma once
// Single-row queries the sync engine runs on top of the store's Statement.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.hpp"

namespace kestova::sync {

// The values of the first row of `sql`, or none when it yields no row.
core::Result<std::optional<std::vector<db::SqlValue>>> first_row(db::Connection& connection, std::string_view sql,
                                                                 std::initializer_list<db::SqlValue> parameters = {});

// Column 0 of the first row as an integer (count(*) and the like); 0 when there is no row.
core::Result<std::int64_t> count_query(db::Connection& connection, std::string_view sql);

// A column value as text; none for NULL and every other kind.
std::optional<std::string> text_of(const db::SqlValue& value);

}  // namespace kestova::sync
