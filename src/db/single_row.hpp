#pragma once
// Queries read for their first row only (a count, a min and max) over the store's Statement, and
// the reading of one column value as text.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/connection.hpp"

namespace kestova::db {

// The values of the first row of `sql`, or none when it yields no row.
Result<std::optional<std::vector<SqlValue>>> first_row(Connection& connection, std::string_view sql,
                                                       std::initializer_list<SqlValue> parameters = {});

// Column 0 of the first row as an integer (count(*) and the like); 0 when there is no row.
Result<std::int64_t> count_query(Connection& connection, std::string_view sql);

// A column value as text; none for NULL and every other kind.
std::optional<std::string> text_of(const SqlValue& value);

}  // namespace kestova::db
