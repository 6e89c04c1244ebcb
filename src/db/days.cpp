#include "db/days.hpp"

#include <charconv>

#include <fmt/format.h>

namespace kestova::db {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so hms_to_seconds tests for an empty part itself.
bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Digits only, checked by the caller; small enough never to overflow an int.
int small_number(std::string_view digits) {
    int value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

}  // namespace

std::optional<Date> parse_ymd(std::string_view text) {
    // Exactly "DDDD-DD-DD" in ASCII: a sign, blank or other digit kind never reaches the date.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto year_text = text.substr(0, 4);
    const auto month_text = text.substr(5, 2);
    const auto day_text = text.substr(8, 2);
    if (!all_digits(year_text) || !all_digits(month_text) || !all_digits(day_text)) return std::nullopt;

    const Date date{std::chrono::year(small_number(year_text)),
                    std::chrono::month(static_cast<unsigned>(small_number(month_text))),
                    std::chrono::day(static_cast<unsigned>(small_number(day_text)))};
    // Digits alone still allow month 13 or 2023-02-29; ok() turns those away.
    if (!date.ok()) return std::nullopt;
    return date;
}

Result<Date> parse_day(std::string_view text) {
    if (auto date = parse_ymd(text)) return *date;
    return fail(AppError::invalid_input(fmt::format("`{}` is not a YYYY-MM-DD date", text)));
}

std::string format_day(Date date) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                       static_cast<unsigned>(date.day()));
}

// The column goes into the SQL text as given, while the days travel as bound parameters. Both ends
// are inclusive, and a first day after the last matches no row.
WhereClause day_range_where(const DayRange& range, std::string_view column) {
    struct Visitor {
        std::string_view column;
        WhereClause operator()(const DayRange::Day& r) const {
            return {fmt::format("{} = ?1", column), {SqlValue(format_day(r.day))}};
        }
        WhereClause operator()(const DayRange::Between& r) const {
            return {fmt::format("{0} >= ?1 AND {0} <= ?2", column),
                    {SqlValue(format_day(r.first)), SqlValue(format_day(r.last))}};
        }
        WhereClause operator()(const DayRange::From& r) const {
            return {fmt::format("{} >= ?1", column), {SqlValue(format_day(r.first))}};
        }
        WhereClause operator()(const DayRange::Until& r) const {
            return {fmt::format("{} <= ?1", column), {SqlValue(format_day(r.last))}};
        }
        // Holds for any row, so WHERE stays valid and a caller can append AND terms. Unlike the
        // comparisons, it also keeps rows whose column is NULL.
        WhereClause operator()(const DayRange::All&) const { return {"1 = 1", {}}; }
    };
    return std::visit(Visitor{column}, range.value);
}

std::optional<std::int64_t> hms_to_seconds(std::string_view text) {
    std::int64_t parts[3] = {};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        const auto part = text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        // The count test must precede the write to parts, which a fourth part would overrun. A
        // trailing colon leaves an empty part, so "1:2:" gives none. The digit check is needed
        // because from_chars accepts a minus sign.
        if (count == 3 || part.empty() || !all_digits(part)) return std::nullopt;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[count]);
        if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;  // above int64
        ++count;
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    if (count != 3) return std::nullopt;

    // A total beyond the signed 64-bit range has no meaning as a duration: none, never a wrap.
    std::int64_t hours = 0;
    std::int64_t minutes = 0;
    std::int64_t total = 0;
    // "1:02:03" gives 3600 + 120 + 3 = 3723. Minutes and seconds may exceed 59: "0:90:00" gives
    // 5400.
    if (__builtin_mul_overflow(parts[0], std::int64_t{3600}, &hours) ||
        __builtin_mul_overflow(parts[1], std::int64_t{60}, &minutes) ||
        __builtin_add_overflow(hours, minutes, &total) || __builtin_add_overflow(total, parts[2], &total)) {
        return std::nullopt;
    }
    return total;
}

}  // namespace kestova::db
