/*
 * Ties HrvRow to the table `hrv` through one field list. The upsert, the select list, the row
 * reader and the JSON writer all work from that list, so a column is added or renamed there once
 * and the four stay in step.
 */
#include "db/tables/hrv.hpp"

#include "db/table.hpp"

namespace kestova::db {
namespace {

using H = HrvRow;

// The key `day` stands first, the place where db/writes.hpp expects the conflict column.
constexpr auto fields = std::tuple{
    column("day", &H::day),
    column("weekly_avg", &H::weekly_avg),
    column("last_night_avg", &H::last_night_avg),
    column("last_night_5min_high", &H::last_night_5min_high),
    column("baseline_low", &H::baseline_low),
    column("baseline_upper", &H::baseline_upper),
    column("status", &H::status),
    raw_json(&H::raw_json),
};

Result<HrvRow> read_row(const Row& row) { return read_fields<HrvRow>(fields, row); }

}  // namespace

Result<void> upsert_hrv(Connection& connection, const HrvRow& row) { return upsert<fields>(connection, "hrv", row); }

Result<std::vector<HrvRow>> query_hrv(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "hrv", select_list<fields>(), range, &read_row);
}

void write_row(core::JsonWriter& out, const HrvRow& row) { write_fields(out, fields, row); }

}  // namespace kestova::db
