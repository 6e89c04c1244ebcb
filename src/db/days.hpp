#pragma once
// Days ("YYYY-MM-DD"), day ranges and their SQL conditions, and "HH:MM:SS" durations.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/connection.hpp"

namespace kestova::db {

using Date = std::chrono::year_month_day;

// Reads "%Y-%m-%d"; none for anything else or a date that does not exist.
std::optional<Date> parse_ymd(std::string_view text);
// As parse_ymd, with AppError::InvalidInput("`<text>` is not a YYYY-MM-DD date").
Result<Date> parse_day(std::string_view text);
// "%Y-%m-%d", zero-padded.
std::string format_day(Date date);

struct DayRange {
    struct Day {
        Date day;
    };
    struct Between {
        Date first;
        Date last;
    };
    struct From {
        Date first;
    };
    struct Until {
        Date last;
    };
    struct All {};
    std::variant<Day, Between, From, Until, All> value;
};

struct WhereClause {
    std::string condition;             // uses ?1, ?2 ... numbered from 1
    std::vector<SqlValue> parameters;  // day texts, in placeholder order
};

// `column` is the SQL expression that yields a row's day text.
WhereClause day_range_where(const DayRange& range, std::string_view column);

// Seconds of "H:M:S" (digits only, any number of them per part); none for anything else,
// including a total beyond the signed 64-bit range.
std::optional<std::int64_t> hms_to_seconds(std::string_view text);

}  // namespace kestova::db
