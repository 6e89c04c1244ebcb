#include "db/queries.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"

namespace kestova::db {

namespace {}  // namespace

Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range) {
    const auto where = day_range_where(range, "r.day");
    const auto sql = fmt::format(
        "SELECT r.day AS day, r.resting_heart_rate AS resting_heart_rate, h.last_night_avg AS hrv_last_night_avg, "
        "h.status AS hrv_status FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day WHERE {} ORDER BY r.day DESC",
        where.condition);
    return collect_rows(connection, sql, where.parameters, &read_heart_row, expected_rows(range));
}

Result<HeartRow> read_heart_row(const Row& row) {
    HeartRow r;
    FieldReader in(row);
    in("day", r.day)("resting_heart_rate", r.resting_heart_rate)("hrv_last_night_avg", r.hrv_last_night_avg)(
        "hrv_status", r.hrv_status);
    return in.finish(std::move(r));
}

}  // namespace kestova::db
