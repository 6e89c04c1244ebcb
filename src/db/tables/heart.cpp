/*
 * Reads resting heart rate and HRV as one record per day by joining two tables; nothing is written
 * to them here.
 */
#include "db/tables/heart.hpp"

#include <fmt/format.h>

#include "db/table.hpp"

namespace kestova::db {
namespace {

using H = HeartRow;

// The middle argument is the SQL expression, and its alias must equal the first, the name the
// column is read back by.
constexpr auto fields = std::tuple{
    column("day", "r.day AS day", &H::day),
    column("resting_heart_rate", "r.resting_heart_rate AS resting_heart_rate", &H::resting_heart_rate),
    column("hrv_last_night_avg", "h.last_night_avg AS hrv_last_night_avg", &H::hrv_last_night_avg),
    column("hrv_status", "h.status AS hrv_status", &H::hrv_status),
};

}  // namespace

Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range) {
    const auto where = day_range_where(range, "r.day");
    // The left join keeps a day without an hrv row, its two HRV columns NULL; a day found only in
    // hrv is not returned.
    const auto sql =
        fmt::format("SELECT {} FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day WHERE {} ORDER BY r.day DESC",
                    select_list<fields>(), where.condition);
    return collect_rows(connection, sql, where.parameters, &read_heart_row, expected_rows(range));
}

Result<HeartRow> read_heart_row(const Row& row) { return read_fields<HeartRow>(fields, row); }

void write_row(core::JsonWriter& out, const HeartRow& row) { write_fields(out, fields, row); }

}  // namespace kestova::db
