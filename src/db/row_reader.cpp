/*
 * Estimates how many per-day rows a range can give, so that callers can reserve space.
 */
#include "db/row_reader.hpp"

#include <algorithm>
#include <chrono>

namespace kestova::db {

std::size_t expected_rows(const DayRange& range) {
    constexpr std::size_t cap = 4096;
    if (std::holds_alternative<DayRange::Day>(range.value)) return 1;
    if (const auto* between = std::get_if<DayRange::Between>(&range.value)) {
        // Both ends count: 1 to 3 May gives 2 + 1 = 3.
        const auto days = (std::chrono::sys_days(between->last) - std::chrono::sys_days(between->first)).count() + 1;
        return days > 0 ? std::min<std::size_t>(static_cast<std::size_t>(days), cap) : 0;
    }
    return 0;
}

}  // namespace kestova::db
