// Writes the garmin.db files that the MCP client tests serve, through the store's own writes.
//
//   mcp_fixture_writer OUT.db [full|newer|corrupt|not-a-database|lock]
//
// full: a small synced database; newer: the same at schema version 2; corrupt: the same with
// its table pages overwritten; not-a-database: a text file; lock: the full database, held under
// an exclusive lock (prints "locked" once held) until standard input ends.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/table.hpp"
#include "db/tables/activity.hpp"

namespace {

using namespace kestova;
using db::SqlValue;

// Thrown from any depth of the writing code and caught in main, which prints the message and exits
// 1.
struct Failed {
    std::string message;
};

// Turns a failed write into an exception, so that a fixture is never left half written with exit
// status 0.
void check(const core::Result<void>& done) {
    if (!done) throw Failed{done.error().message()};
}

// Splits the pairs into the two parallel lists that upsert_row takes, the name at index i
// belonging to the value at index i. The names are views, so their text must outlive the call, as
// the literals below do.
void row(db::Connection& c, std::string_view table, std::vector<std::pair<std::string_view, SqlValue>> columns) {
    std::vector<std::string_view> names;
    std::vector<SqlValue> values;
    for (auto& [name, value] : columns) {
        names.push_back(name);
        values.push_back(std::move(value));
    }
    // Added to each row here, so callers must not pass raw_json themselves.
    names.push_back("raw_json");
    values.emplace_back(std::string("{}"));
    check(db::upsert_row(c, table, names, values));
}

// Sets the identifying fields only; the others keep the defaults of ActivityRow unless the caller
// fills them in, as for activity 1001.
db::ActivityRow activity(std::string id, std::string name, std::string sport, std::string start) {
    db::ActivityRow a;
    a.activity_id = std::move(id);
    a.name = std::move(name);
    a.sport = std::move(sport);
    a.start_time = std::move(start);
    a.raw_json = "{}";
    return a;
}

void write_full(db::Connection& c) {
    const std::string s = "text";
    row(c, "daily_summary",
        {{"day", std::string("2024-03-01")},
         {"steps", std::int64_t{8123}},
         {"rhr", std::int64_t{52}},
         {"moderate_activity_time", std::string("00:45:00")},
         {"distance", 6012.5}});
    row(c, "daily_summary",
        {{"day", std::string("2024-03-02")},
         {"steps", std::int64_t{10450}},
         {"rhr", std::int64_t{51}},
         {"spo2_avg", 96.0}});
    // This day has a step count of zero and no rhr, so the data holds both a real zero and a value
    // that was not given.
    row(c, "daily_summary", {{"day", std::string("2024-03-03")}, {"steps", std::int64_t{0}}});
    row(c, "sleep",
        {{"day", std::string("2024-03-02")},
         {"start", std::string("2024-03-01T22:40:00Z")},
         {"end", std::string("2024-03-02T06:12:00Z")},
         {"total_sleep", std::string("07:32:00")},
         {"deep_sleep", std::string("01:10:00")},
         {"score", std::int64_t{81}},
         {"qualifier", std::string("GOOD")}});
    // A night of zero length, without start, end or score, next to the complete night above.
    row(c, "sleep", {{"day", std::string("2024-03-03")}, {"total_sleep", std::string("00:00:00")}});
    // The same column is given a floating-point 52.0 here and an integer 51 in the next row.
    row(c, "resting_hr", {{"day", std::string("2024-03-01")}, {"resting_heart_rate", 52.0}});
    row(c, "resting_hr", {{"day", std::string("2024-03-02")}, {"resting_heart_rate", std::int64_t{51}}});
    row(c, "hrv",
        {{"day", std::string("2024-03-02")},
         {"weekly_avg", std::int64_t{47}},
         {"last_night_avg", std::int64_t{49}},
         {"status", std::string("BALANCED")}});

    auto run = activity("1001", "Morning run", "running", "2024-03-01T07:00:00Z");
    run.laps = 2;
    run.elapsed_time = "00:31:10";
    run.moving_time = "00:30:02";
    run.distance = 5012.0;
    run.calories = 320;
    run.avg_hr = 148;
    // SQLite can store infinity as a REAL, but JSON has no number for it, so a reader that turns
    // this row into JSON meets a value without a direct form.
    run.max_speed = std::numeric_limits<double>::infinity();
    run.hrz_1_time = "00:05:00";
    run.hrz_2_time = "00:20:10";
    check(db::upsert_activity(c, run));
    check(db::upsert_activity(c, activity("1002", "Commute", "cycling", "2024-03-02T08:15:00Z")));
    check(db::upsert_activity(c, activity("1003", "Evening run", "running", "2024-03-03T18:30:00Z")));
    // The laps are numbered from 0 and add up to the activity: 15:30 + 15:40 = 31:10 elapsed,
    // 15:00 + 15:02 = 30:02 moving, 2500 + 2512 = 5012 in distance. Change them together with the
    // fields of 1001.
    check(
        c.execute("INSERT INTO activity_laps (activity_id, lap, elapsed_time, moving_time, distance, raw_json) VALUES "
                  "('1001', 0, '00:15:30', '00:15:00', 2500.0, '{}'), "
                  "('1001', 1, '00:15:40', '00:15:02', 2512.0, '{}')"));

    // The stored times describe one sync that started at 20:00 and finished with success at 20:01,
    // the time that sync_days repeats below.
    for (const char* key : {"last_attempt_started_at", "first_sync_completed_at"}) {
        check(db::upsert_sync_state(c, key, "2024-03-03T20:00:00Z", "2024-03-03T20:00:00Z"));
    }
    for (const char* key : {"last_attempt_finished_at", "last_success_at", "activities_synced_at"}) {
        check(db::upsert_sync_state(c, key, "2024-03-03T20:01:00Z", "2024-03-03T20:01:00Z"));
    }
    check(
        c.execute("INSERT INTO sync_days (day, status, fetched_at) VALUES "
                  "('2024-03-02', 'final', '2024-03-03T20:01:00Z'), "
                  "('2024-03-03', 'provisional', '2024-03-03T20:01:00Z')"));
}

// The text file is written without opening the store. Every other variant starts from the full
// database and changes it afterwards, so an unknown name is reported only once that database
// exists.
int run(const std::string& path, std::string_view variant) {
    if (variant == "not-a-database") {
        std::ofstream(path) << "These are not the pages of an SQLite database.\n";
        return 0;
    }
    auto opened = db::open_read_write(path);
    if (!opened) throw Failed{opened.error().message()};
    db::Connection c = std::move(*opened);
    write_full(c);
    if (variant == "full") return 0;
    if (variant == "newer") {
        // Raised last, through the connection that is already open, so the rows above are written
        // under the store's own version.
        check(c.execute("PRAGMA user_version = 2"));
        return 0;
    }
    if (variant == "corrupt") {
        // Fold the write-ahead log into the file, then overwrite every page after the schema.
        check(c.execute("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE"));
        { db::Connection closing = std::move(c); }
        // The block above has closed the connection, so SQLite no longer writes to the file.
        // Opening with both in and out keeps the existing content, where out alone would empty it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(file.tellg());
        // The first 4096 bytes stay as they are, so the file still begins with a valid SQLite
        // header. A file of 40960 bytes gets 36864 bytes of garbage; one of 4096 or less gets
        // none, and the unsigned subtraction cannot wrap.
        file.seekp(4096);
        const std::string garbage(size > 4096 ? size - 4096 : 0, '\xa5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        return 0;
    }
    if (variant == "lock") {
        // In write-ahead mode BEGIN EXCLUSIVE alone still admits readers; the exclusive locking
        // mode is what shuts other connections out. The DELETE is undone by the ROLLBACK below.
        check(c.execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM hrv"));
        // Printed only after the lock is held, and flushed by endl, so a process waiting for this
        // line can rely on the lock.
        std::cout << "locked" << std::endl;
        std::string ignored;
        // Lines read are dropped; only the end of input releases the lock.
        while (std::getline(std::cin, ignored)) {
        }
        check(c.execute("ROLLBACK"));
        return 0;
    }
    throw Failed{fmt::format("unknown variant {}", variant)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: mcp_fixture_writer OUT.db [full|newer|corrupt|not-a-database|lock]\n", stderr);
        return 2;
    }
    try {
        return run(argv[1], argc == 3 ? argv[2] : "full");
    } catch (const Failed& failed) {
        std::fprintf(stderr, "mcp_fixture_writer: %s\n", failed.message.c_str());
        return 1;
    }
}
