/*
 * Maps SleepRow to the table `sleep` with one field list that drives the write, the range query,
 * the reader and the JSON. A stage duration is stored as text, and its count of seconds is a
 * read-side field tied to that text.
 */
#include "db/tables/sleep.hpp"

#include "db/table.hpp"

namespace kestova::db {
namespace {

using S = SleepRow;

// The order here is the order of the JSON keys, so each seconds entry directly follows its
// duration. `end` carries a separate SQL spelling in quotes, while its plain name stays the key.
constexpr auto fields = std::tuple{
    column("day", &S::day),
    column("start", &S::start),
    column("end", "\"end\"", &S::end),
    column("total_sleep", &S::total_sleep),
    seconds("total_sleep_seconds", &S::total_sleep_seconds, &S::total_sleep),
    column("deep_sleep", &S::deep_sleep),
    seconds("deep_sleep_seconds", &S::deep_sleep_seconds, &S::deep_sleep),
    column("light_sleep", &S::light_sleep),
    seconds("light_sleep_seconds", &S::light_sleep_seconds, &S::light_sleep),
    column("rem_sleep", &S::rem_sleep),
    seconds("rem_sleep_seconds", &S::rem_sleep_seconds, &S::rem_sleep),
    column("awake", &S::awake),
    seconds("awake_seconds", &S::awake_seconds, &S::awake),
    column("avg_spo2", &S::avg_spo2),
    column("avg_rr", &S::avg_rr),
    column("avg_stress", &S::avg_stress),
    column("score", &S::score),
    column("qualifier", &S::qualifier),
    raw_json(&S::raw_json),
};

}  // namespace

Result<void> upsert_sleep(Connection& connection, const SleepRow& row) {
    return upsert<fields>(connection, "sleep", row);
}

Result<std::vector<SleepRow>> query_sleep(Connection& connection, const DayRange& range) {
    return query_day_range(connection, "sleep", select_list<fields>(), range, &read_sleep_row);
}

Result<SleepRow> read_sleep_row(const Row& row) { return read_fields<SleepRow>(fields, row); }

void write_row(core::JsonWriter& out, const SleepRow& row) { write_fields(out, fields, row); }

}  // namespace kestova::db
