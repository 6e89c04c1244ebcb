#include "db/queries.hpp"

#include <fmt/format.h>

#include "db/row_reader.hpp"

namespace kestova::db {

namespace {

constexpr std::string_view sleep_columns =
    "day, start, \"end\", total_sleep, deep_sleep, light_sleep, rem_sleep, awake, avg_spo2, avg_rr, avg_stress, "
    "score, qualifier";

std::optional<std::int64_t> seconds_of(const std::optional<std::string>& text) {
    return text ? hms_to_seconds(*text) : std::nullopt;
}

}  // namespace

Result<std::vector<SleepRow>> query_sleep(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "sleep", sleep_columns, range, &read_sleep_row);
}

Result<std::vector<HeartRow>> query_heart(Connection& connection, const DayRange& range) {
    const auto where = day_range_where(range, "r.day");
    const auto sql = fmt::format(
        "SELECT r.day AS day, r.resting_heart_rate AS resting_heart_rate, h.last_night_avg AS hrv_last_night_avg, "
        "h.status AS hrv_status FROM resting_hr r LEFT JOIN hrv h ON h.day = r.day WHERE {} ORDER BY r.day DESC",
        where.condition);
    return collect_rows(connection, sql, where.parameters, &read_heart_row, expected_rows(range));
}

Result<SleepRow> read_sleep_row(const Row& row) {
    SleepRow r;
    FieldReader in(row);
    in("day", r.day)("start", r.start)("end", r.end)("total_sleep", r.total_sleep)("deep_sleep", r.deep_sleep)(
        "light_sleep", r.light_sleep)("rem_sleep", r.rem_sleep)("awake", r.awake)("avg_spo2", r.avg_spo2)(
        "avg_rr", r.avg_rr)("avg_stress", r.avg_stress)("score", r.score)("qualifier", r.qualifier);
    r.total_sleep_seconds = seconds_of(r.total_sleep);
    r.deep_sleep_seconds = seconds_of(r.deep_sleep);
    r.light_sleep_seconds = seconds_of(r.light_sleep);
    r.rem_sleep_seconds = seconds_of(r.rem_sleep);
    r.awake_seconds = seconds_of(r.awake);
    return in.finish(std::move(r));
}

Result<HeartRow> read_heart_row(const Row& row) {
    HeartRow r;
    FieldReader in(row);
    in("day", r.day)("resting_heart_rate", r.resting_heart_rate)("hrv_last_night_avg", r.hrv_last_night_avg)(
        "hrv_status", r.hrv_status);
    return in.finish(std::move(r));
}

}  // namespace kestova::db
