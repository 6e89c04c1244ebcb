/*
 * Replaces and reads the laps of one activity. replace_laps deletes the stored laps and then runs
 * one prepared insert per lap, with values taken from the column table `fields`; query_laps
 * selects through the same table and read_lap_row rebuilds each record. The insert text is fixed
 * by hand rather than generated, so a compile-time check ties it to `fields`.
 */
#include "db/tables/activity_lap.hpp"

#include <array>

#include <fmt/format.h>

#include "db/table.hpp"

namespace kestova::db {
namespace {

using L = LapRow;

constexpr auto fields = std::tuple{
    column("activity_id", &L::activity_id),
    column("lap", &L::lap),
    column("start_time", &L::start_time),
    column("stop_time", &L::stop_time),
    column("elapsed_time", &L::elapsed_time),
    seconds("elapsed_seconds", &L::elapsed_seconds, &L::elapsed_time),
    column("moving_time", &L::moving_time),
    seconds("moving_seconds", &L::moving_seconds, &L::moving_time),
    column("distance", &L::distance),
    column("calories", &L::calories),
    column("avg_hr", &L::avg_hr),
    column("max_hr", &L::max_hr),
    column("avg_cadence", &L::avg_cadence),
    column("max_cadence", &L::max_cadence),
    column("avg_speed", &L::avg_speed),
    column("max_speed", &L::max_speed),
    column("ascent", &L::ascent),
    column("descent", &L::descent),
    raw_json(&L::raw_json),
};

// Its text is part of the format (four lines, as written); its columns are the stored fields.
constexpr std::string_view insert_sql =
    "INSERT INTO activity_laps (activity_id, lap, start_time, stop_time, elapsed_time,\n"
    "            moving_time, distance, calories, avg_hr, max_hr, avg_cadence, max_cadence,\n"
    "            avg_speed, max_speed, ascent, descent, raw_json)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
// Values are bound by position, so swapping avg_hr and max_hr in one list alone would store them
// in each other's column. The 19 entries less the two `seconds` ones give the 17 placeholders.
static_assert(names_stored_columns<fields>(insert_sql), "the lap insert must name the stored fields in order");

Result<void> run(Statement& statement, std::span<const SqlValue> values) {
    if (auto bound = statement.bind_all(values); !bound) return bound;
    return statement.run();
}

}  // namespace

// Deleting first removes laps beyond the new count: going from five laps to three would otherwise
// leave laps 3 and 4 behind. The delete uses activity_id but each insert uses the lap's own, so
// the two must agree. An empty `laps` just clears the activity. A failure midway leaves the delete
// and earlier inserts done, for the caller's transaction to roll back.
Result<void> replace_laps(Connection& connection, std::string_view activity_id, std::span<const LapRow> laps) {
    auto removed = connection.prepare("DELETE FROM activity_laps WHERE activity_id = ?1");
    if (!removed) return core::fail(std::move(removed.error()));
    const std::array<SqlValue, 1> id{std::string(activity_id)};
    if (auto done = run(*removed, id); !done) return done;
    auto insert = connection.prepare(insert_sql);
    if (!insert) return core::fail(std::move(insert.error()));
    for (const LapRow& lap : laps) {
        // A statement that has already run must be reset before new values can be bound to it; on
        // the first pass this changes nothing.
        insert->reset();
        const auto values = stored_values<fields>(lap);
        if (auto done = run(*insert, values); !done) return done;
    }
    return {};
}

Result<std::vector<LapRow>> query_laps(Connection& connection, std::string_view activity_id) {
    const std::array<SqlValue, 1> id{std::string(activity_id)};
    return collect_rows(
        connection,
        fmt::format("SELECT {} FROM activity_laps WHERE activity_id = ?1 ORDER BY lap", select_list<fields>()), id,
        &read_lap_row);
}

Result<LapRow> read_lap_row(const Row& row) { return read_fields<LapRow>(fields, row); }

void write_row(core::JsonWriter& out, const LapRow& lap) { write_fields(out, fields, lap); }

}  // namespace kestova::db
