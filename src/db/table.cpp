#include "db/table.hpp"

#include <algorithm>
#include <chrono>

namespace kestova::db {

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
