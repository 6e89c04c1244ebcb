/*
 * Fills a new database with made-up but repeatable rows and measures how long the writes take.
 * generate_ten_year_db opens the file and makes one random generator, which it passes through all
 * activities first and then through all days. For each of them a make_ function builds the values
 * in memory, and the matching write_ function stores them in one transaction; the clock runs only
 * around the second step. Values drawn from the shared generator depend on every draw before them,
 * so adding, removing or moving a draw changes all the rows that follow. Errors travel back as
 * results, and the first one stops the generation.
 */
#include "synthetic_db.hpp"

#include <array>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/store.hpp"
#include "db/table.hpp"
#include "db/tables/activity.hpp"

namespace kestova::bench {

namespace {

using namespace std::chrono;
using db::SqlValue;
using Clock = steady_clock;

// Garmin's raw answers are a few kilobytes each; the filler brings every raw_json to about the
// size of a real one, so that pages and write volume are realistic.
std::string raw_json(std::string body, std::size_t size) {
    // The body must hold at least one member, because the filler is added after a comma. The 20
    // bytes leave room for the filler's key, quotes and the braces, which take 14, so a size of
    // 2000 gives 1994 bytes. The condition also keeps the unsigned subtraction from wrapping; a
    // body that is already too long gets no filler.
    if (body.size() + 20 < size) body += fmt::format(",\"filler\":\"{}\"", std::string(size - body.size() - 20, 'x'));
    return "{" + body + "}";
}

// Turns seconds into HH:MM:SS: 5025 becomes 01:23:45. Hours don't wrap at 24, and the input must
// not be negative.
std::string hms(std::int64_t seconds) {
    return fmt::format("{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// The names in this and the next three arrays are paired by position with the values make_day
// lists, so a column added, removed or moved here needs the same change there.
constexpr std::array<std::string_view, 29> daily_summary_columns{"day",
                                                                 "hr_min",
                                                                 "hr_max",
                                                                 "rhr",
                                                                 "stress_avg",
                                                                 "step_goal",
                                                                 "steps",
                                                                 "moderate_activity_time",
                                                                 "vigorous_activity_time",
                                                                 "intensity_time_goal",
                                                                 "floors_up",
                                                                 "floors_down",
                                                                 "floors_goal",
                                                                 "distance",
                                                                 "calories_goal",
                                                                 "calories_total",
                                                                 "calories_bmr",
                                                                 "calories_active",
                                                                 "calories_consumed",
                                                                 "spo2_avg",
                                                                 "spo2_min",
                                                                 "rr_waking_avg",
                                                                 "rr_max",
                                                                 "rr_min",
                                                                 "bb_charged",
                                                                 "bb_max",
                                                                 "bb_min",
                                                                 "description",
                                                                 "raw_json"};
constexpr std::array<std::string_view, 14> sleep_columns{
    "day",   "start",    "end",    "total_sleep", "deep_sleep", "light_sleep", "rem_sleep",
    "awake", "avg_spo2", "avg_rr", "avg_stress",  "score",      "qualifier",   "raw_json"};
constexpr std::array<std::string_view, 3> resting_hr_columns{"day", "resting_heart_rate", "raw_json"};
constexpr std::array<std::string_view, 8> hrv_columns{
    "day",          "weekly_avg",     "last_night_avg", "last_night_5min_high",
    "baseline_low", "baseline_upper", "status",         "raw_json"};

// The sync writes the laps and the day's sync_days row with statements of its own.
constexpr std::string_view lap_delete = "DELETE FROM activity_laps WHERE activity_id = ?1";
// A second write of the same day updates its status and time instead of failing on the key.
constexpr std::string_view sync_day_insert =
    "INSERT INTO sync_days (day, status, fetched_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(day) DO UPDATE SET status = excluded.status, fetched_at = excluded.fetched_at";
// The 17 parameters are bound by position, in the order make_activity lists a lap's values, with
// raw_json last.
constexpr std::string_view lap_insert =
    "INSERT INTO activity_laps (activity_id, lap, start_time, stop_time, elapsed_time, moving_time, distance, "
    "calories, avg_hr, max_hr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent, raw_json) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";

// The values of one day, one row for each table. The first four follow the column arrays above;
// sync_days follows the parameters of sync_day_insert.
struct DayRows {
    std::vector<SqlValue> daily_summary, sleep, resting_hr, hrv, sync_days;
};

// The draws sit inside braced lists, which C++ evaluates from left to right. Arguments of an
// ordinary call have no such fixed order, so moving the draws into one could change the data
// between compilers.
DayRows make_day(std::mt19937_64& random, const std::string& day) {
    auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };

    DayRows rows;
    // Steps and resting heart rate are drawn ahead because they are used more than once: steps
    // gives the distance (10000 steps make 7500.0) and both appear in the raw JSON.
    const std::int64_t steps = between(2000, 20000);
    const std::int64_t rhr = between(48, 60);
    rows.daily_summary = {
        day,
        between(40, 50),
        between(120, 180),
        rhr,
        between(20, 50),
        std::int64_t{10000},
        steps,
        hms(between(0, 3600)),
        hms(between(0, 1800)),
        hms(9000),
        real(0, 30),
        real(0, 30),
        10.0,
        steps * 0.75,
        std::int64_t{2500},
        between(1800, 3500),
        std::int64_t{1700},
        between(100, 1500),
        SqlValue(),
        real(92, 99),
        real(85, 92),
        real(12, 16),
        real(18, 24),
        real(8, 11),
        between(20, 80),
        between(60, 100),
        between(5, 30),
        SqlValue(),
        raw_json(fmt::format("\"calendarDate\":\"{}\",\"totalSteps\":{},\"restingHeartRate\":{}", day, steps, rhr),
                 2000)};
    // The sleep stages are fixed shares of the total, a fifth, a half and a fifth, so together
    // they stay below it: 7 hours give 01:24:00 deep, 03:30:00 light and 01:24:00 REM. The time
    // awake is drawn separately.
    const std::int64_t total = between(5 * 3600, 9 * 3600);
    rows.sleep = {day,
                  day + "T23:10:00.0",
                  day + "T06:40:00.0",
                  hms(total),
                  hms(total / 5),
                  hms(total / 2),
                  hms(total / 5),
                  hms(between(300, 3000)),
                  real(92, 99),
                  real(12, 16),
                  real(10, 40),
                  between(40, 95),
                  std::string("GOOD"),
                  raw_json(fmt::format("\"calendarDate\":\"{}\",\"sleepTimeSeconds\":{}", day, total), 4000)};
    // The same heart rate as in daily_summary, so the two tables agree for the day; here it is
    // stored as a real number.
    rows.resting_hr = {day, static_cast<double>(rhr),
                       raw_json(fmt::format("\"calendarDate\":\"{}\",\"value\":{}", day, rhr), 200)};
    // The night's five-minute high is built on top of the average, 5 to 20 above it, so it can't
    // fall below the average.
    const std::int64_t hrv = between(40, 90);
    rows.hrv = {day,
                between(50, 70),
                hrv,
                hrv + between(5, 20),
                std::int64_t{48},
                std::int64_t{72},
                std::string("BALANCED"),
                raw_json(fmt::format("\"calendarDate\":\"{}\",\"lastNightAvg\":{}", day, hrv), 500)};
    rows.sync_days = {day, std::string("final"), day + "T12:00:00Z"};
    return rows;
}

// The activity is a typed record because upsert_activity takes one, while the laps are plain value
// lists for lap_insert.
struct ActivityRows {
    db::ActivityRow activity;
    std::vector<std::vector<SqlValue>> laps;
};

// Builds one activity and its laps from `index` and the generator. The id, name, sport and day
// follow from the index alone; the times and measurements are drawn.
ActivityRows make_activity(std::mt19937_64& random, int index) {
    static constexpr std::array<std::string_view, 5> sports{"RUNNING", "CYCLING", "SWIMMING", "WALKING",
                                                            "STRENGTH_TRAINING"};
    auto between = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    auto real = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };

    // Spread evenly over the ten years, at a random time of the day.
    const int day_index = static_cast<int>(static_cast<std::int64_t>(index) * synthetic_days / synthetic_activities);
    // With 3650 days for 3000 activities, index 6 falls on day 7 and the last index, 2999, on day
    // 3648, so the day stays inside the range. The step is larger than one day, so no two
    // activities share a day.
    const std::string day = db::format_day(year_month_day(sys_days(first_synthetic_day) + days(day_index)));
    const std::int64_t start = between(5 * 3600, 20 * 3600);
    const std::int64_t elapsed = between(1200, 7200);

    ActivityRows rows;
    auto& a = rows.activity;
    // Ids are 37 apart, so index 2 gets 12000000074. They have to be distinct: a repeated id would
    // make the upsert replace an earlier activity and its laps instead of adding new ones.
    a.activity_id = std::to_string(12'000'000'000LL + index * 37LL);
    a.name = fmt::format("Activity {}", index);
    a.type = "running";
    a.laps = laps_per_activity;
    // Sports take turns by index: index 7 gives position 2, SWIMMING.
    a.sport = std::string(sports[static_cast<std::size_t>(index) % sports.size()]);
    a.sub_sport = "GENERIC";
    a.training_load = real(20, 300);
    a.training_effect = real(1, 5);
    a.anaerobic_training_effect = real(0, 3);
    a.start_time = fmt::format("{} {}", day, hms(start));
    // The latest start is 20:00 and the longest activity 2 hours, so the end is at most 22:00. The
    // cap at 23:59:59 comes into play only if those ranges are widened, and then keeps the stop
    // time on the same day.
    a.stop_time = fmt::format("{} {}", day, hms(std::min<std::int64_t>(start + elapsed, 86399)));
    a.elapsed_time = hms(elapsed);
    a.moving_time = hms(elapsed * 9 / 10);
    a.distance = real(1000, 40000);
    a.calories = between(100, 1500);
    // The average and maximum ranges meet at one value, here 160, so an average never exceeds its
    // maximum. The pairs below and those of the laps are chosen the same way.
    a.avg_hr = between(110, 160);
    a.max_hr = between(160, 190);
    a.avg_rr = real(20, 40);
    a.max_rr = real(40, 50);
    a.avg_cadence = between(70, 180);
    a.max_cadence = between(180, 200);
    a.avg_speed = real(1, 10);
    a.max_speed = real(10, 15);
    a.ascent = real(0, 500);
    a.descent = real(0, 500);
    a.max_temperature = real(20, 30);
    a.min_temperature = real(5, 20);
    a.start_lat = real(50, 53);
    a.start_long = real(4, 7);
    a.stop_lat = real(50, 53);
    a.stop_long = real(4, 7);
    // The five zones take 1, 2, 4, 2 and 1 tenths of the elapsed time: an hour gives 6, 12, 24, 12
    // and 6 minutes. Integer division can leave the sum a few seconds short.
    a.hrz_1_time = hms(elapsed / 10);
    a.hrz_2_time = hms(elapsed / 5);
    a.hrz_3_time = hms(elapsed * 2 / 5);
    a.hrz_4_time = hms(elapsed / 5);
    a.hrz_5_time = hms(elapsed / 10);
    // The id and the name are read back here, so both must be set before this line; the name is an
    // optional and is dereferenced without a check.
    a.raw_json = raw_json(fmt::format("\"activityId\":{},\"activityName\":\"{}\"", a.activity_id, *a.name), 3000);

    for (int lap = 0; lap < laps_per_activity; ++lap) {
        // Multiplying before dividing spreads the rounding over the laps: with 1205 s elapsed, lap
        // 3 starts 361 s in, where three rounded lap lengths of 120 s would give 360.
        const std::int64_t lap_start = start + elapsed * lap / laps_per_activity;
        rows.laps.push_back({a.activity_id, std::int64_t{lap}, fmt::format("{} {}", day, hms(lap_start)),
                             fmt::format("{} {}", day, hms(lap_start + elapsed / laps_per_activity)),
                             hms(elapsed / laps_per_activity), hms(elapsed / laps_per_activity * 9 / 10),
                             real(100, 4000), between(10, 150), between(110, 160), between(160, 190), between(70, 180),
                             between(180, 200), real(1, 10), real(10, 15), real(0, 50), real(0, 50),
                             raw_json(fmt::format("\"lapIndex\":{}", lap), 1000)});
    }
    return rows;
}

// Prepares, binds and runs one statement, and returns the first error of the three steps. The
// statement is prepared on each call, which suits SQL that runs once per transaction.
db::Result<void> run_statement(db::Connection& connection, std::string_view sql, std::span<const SqlValue> values) {
    auto statement = connection.prepare(sql);
    if (!statement) return core::fail(std::move(statement.error()));
    if (auto bound = statement->bind_all(values); !bound) return bound;
    return statement->run();
}

db::Result<void> write_day(db::Connection& connection, const DayRows& rows) {
    auto transaction = db::Transaction::begin(connection, "BEGIN DEFERRED");
    if (!transaction) return core::fail(std::move(transaction.error()));
    // The column arrays differ in length, so spans give them one common type for the loop; the
    // values are passed as pointers, so no row is copied. The references in `rows` outlive the
    // loop.
    for (const auto& [table, columns, values] :
         {std::tuple{std::string_view("daily_summary"), std::span<const std::string_view>(daily_summary_columns),
                     &rows.daily_summary},
          std::tuple{std::string_view("sleep"), std::span<const std::string_view>(sleep_columns), &rows.sleep},
          std::tuple{std::string_view("resting_hr"), std::span<const std::string_view>(resting_hr_columns),
                     &rows.resting_hr},
          std::tuple{std::string_view("hrv"), std::span<const std::string_view>(hrv_columns), &rows.hrv}}) {
        if (auto written = db::upsert_row(connection, table, columns, *values); !written) return written;
    }
    // The row that marks the day "final" is in the same transaction as the day's data, so the mark
    // isn't committed without them. The commit is reached only when all five writes have
    // succeeded.
    if (auto written = run_statement(connection, sync_day_insert, rows.sync_days); !written) return written;
    return transaction->commit();
}

db::Result<void> write_activity(db::Connection& connection, const ActivityRows& rows) {
    auto transaction = db::Transaction::begin(connection, "BEGIN DEFERRED");
    if (!transaction) return core::fail(std::move(transaction.error()));
    if (auto written = db::upsert_activity(connection, rows.activity); !written) return written;
    const std::array<SqlValue, 1> id{rows.activity.activity_id};
    // Old laps go before the new ones are inserted, so an activity stored again with fewer laps
    // keeps no leftovers. In a new file there is nothing to delete, but the statement still runs
    // and is part of the measured time.
    if (auto removed = run_statement(connection, lap_delete, id); !removed) return removed;
    // The laps of one activity share one statement.
    auto statement = connection.prepare(lap_insert);
    if (!statement) return core::fail(std::move(statement.error()));
    for (const auto& lap : rows.laps) {
        // SQLite refuses new bindings on a statement that has run and hasn't been reset, so each
        // lap starts with a reset; before the first lap it has no effect.
        statement->reset();
        if (auto bound = statement->bind_all(lap); !bound) return bound;
        if (auto done = statement->run(); !done) return done;
    }
    return transaction->commit();
}

}  // namespace

// The first day counts as one of the 3650, so only 3649 are added to 2016-01-01, which gives
// 2025-12-28.
db::Date last_synthetic_day() { return year_month_day(sys_days(first_synthetic_day) + days(synthetic_days - 1)); }

db::Result<GenerateStats> generate_ten_year_db(const std::filesystem::path& path) {
    // Refused because rows already in the file would be updated or mixed with the new ones, and
    // the row counts and times would no longer describe a fresh fill.
    if (std::filesystem::exists(path)) {
        return core::fail(db::AppError::invalid_input(fmt::format("{} exists already", path.string())));
    }
    auto connection = db::open_read_write(path);
    if (!connection) return core::fail(std::move(connection.error()));

    // The seed is fixed, so repeated runs with the same standard library write the same values and
    // their times can be compared. The distributions may differ between library implementations.
    std::mt19937_64 random(20160101);
    GenerateStats stats;
    for (int index = 0; index < synthetic_activities; ++index) {
        const auto rows = make_activity(random, index);
        const auto started = Clock::now();
        if (auto written = write_activity(*connection, rows); !written) return core::fail(std::move(written.error()));
        stats.activity_time += Clock::now() - started;
        // One activity row and its 10 laps make 11, so 3000 activities count as 33000 rows. The
        // lap deletion isn't counted.
        stats.activity_rows += 1 + static_cast<std::int64_t>(rows.laps.size());
    }
    for (int index = 0; index < synthetic_days; ++index) {
        const auto day = db::format_day(year_month_day(sys_days(first_synthetic_day) + days(index)));
        const auto rows = make_day(random, day);
        const auto started = Clock::now();
        if (auto written = write_day(*connection, rows); !written) return core::fail(std::move(written.error()));
        stats.day_time += Clock::now() - started;
        // One row for each of the five tables write_day fills, 18250 in all; this number has to
        // follow when a table is added there.
        stats.day_rows += 5;
    }
    return stats;
}

}  // namespace kestova::bench
