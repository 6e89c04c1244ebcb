/*
 * Stores and reads the table `resting_hr` through one field list, which the upsert, the range
 * query and the JSON writer share.
 */
#include "db/tables/resting_hr.hpp"

#include "db/table.hpp"

namespace kestova::db {
namespace {

using R = RestingHrRow;

// Keep `day` first, as the upsert's key. raw_json is stored but is no key of the JSON.
constexpr auto fields = std::tuple{
    column("day", &R::day),
    column("resting_heart_rate", &R::resting_heart_rate),
    raw_json(&R::raw_json),
};

Result<RestingHrRow> read_row(const Row& row) { return read_fields<RestingHrRow>(fields, row); }

}  // namespace

Result<void> upsert_resting_hr(Connection& connection, const RestingHrRow& row) {
    return upsert<fields>(connection, "resting_hr", row);
}

Result<std::vector<RestingHrRow>> query_resting_hr(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "resting_hr", select_list<fields>(), range, &read_row);
}

void write_row(core::JsonWriter& out, const RestingHrRow& row) { write_fields(out, fields, row); }

}  // namespace kestova::db
