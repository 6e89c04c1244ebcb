// db_bench [benchmark flags] [GARMIN_DB]
//
// Upserts of the synthetic ten-year file, and the shared read queries over one day, 30 days, one
// year and everything, each read into records on a kept read-only connection. Every read is also
// run through the sqlite3 shell (`sqlite3 -json`, same statement with its parameters written in;
// our time as a ratio to the shell's) and straight on the C API without records (c_api_us).
// Without GARMIN_DB the file is generated first. Files go to $TMPDIR (default /tmp).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "db/store.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/sleep.hpp"
#include "synthetic_db.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace kestova;
using Clock = steady_clock;

// A temporary folder for the generated files, removed at exit.
struct Scratch {
    fs::path path;
    Scratch() {
        // mkdtemp replaces the six X characters inside the buffer it is given, so the pattern has
        // to be a writable string; the finished name is read back from it afterwards.
        std::string pattern = (fs::temp_directory_path() / "kestova-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~Scratch() {
        // The overload that takes an error_code reports a failed removal there instead of
        // throwing, which a destructor must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The folder is made on the first call and destroyed with the other statics. That also happens on
// the std::exit(1) paths in this file, but not after std::abort.
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// A failed open ends the process with status 1, so callers get a usable connection and have no
// error to handle.
db::Connection open_reader(const fs::path& path) {
    auto connection = db::open_read_only(path);
    if (!connection) {
        fmt::print(stderr, "db_bench: {}\n", connection.error().message());
        std::exit(1);
    }
    return std::move(*connection);
}

// ---- Upserts

void upsert_ten_years(benchmark::State& state) {
    // The counter starts at 0 again in each repetition, so the name upsert-0.db is used more than
    // once.
    int run = 0;
    // Declared outside the loop because the counters below read the figures of the last iteration.
    db::Result<bench::GenerateStats> stats;
    for (auto _ : state) {
        const auto path = scratch().path / fmt::format("upsert-{}.db", run++);
        stats = bench::generate_ten_year_db(path);
        if (!stats) {
            state.SkipWithError(stats.error().message().c_str());
            return;
        }
        // The reported time is the sum the generator measured around its writes, not the loop's
        // wall time. This works together with UseManualTime() at the registration in main.
        state.SetIterationTime(duration<double>(stats->day_time + stats->activity_time).count());
        // The generator refuses a path that exists, so the file has to be gone before the next
        // repetition comes back to the same name.
        fs::remove(path);
    }
    const auto rate = [](std::int64_t rows, nanoseconds time) { return rows / duration<double>(time).count(); };
    state.counters["rows"] = static_cast<double>(stats->day_rows + stats->activity_rows);
    state.counters["rows_per_s"] = rate(stats->day_rows + stats->activity_rows, stats->day_time + stats->activity_time);
    state.counters["day_rows_per_s"] = rate(stats->day_rows, stats->day_time);
    state.counters["activity_rows_per_s"] = rate(stats->activity_rows, stats->activity_time);
}

// ---- The sqlite3 shell

// The statement exactly as SQLite ran it, with the bound parameters written in as literals.
std::string expanded_sql(db::Connection& connection, const std::function<void()>& query) {
    // Runs `query` once with a trace hook on the connection. SQLite calls the hook as a statement
    // starts, and each call overwrites `sql`, so the last statement started is the one returned.
    std::string sql;
    sqlite3_trace_v2(
        connection.handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // The expanded text belongs to the caller and must be released with sqlite3_free. It
            // is null when SQLite runs out of memory or the text exceeds its length limit; `sql`
            // is then empty.
            char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            *static_cast<std::string*>(context) = expanded ? expanded : "";
            sqlite3_free(expanded);
            return 0;
        },
        &sql);
    query();
    // The hook holds a pointer to the local `sql`, so it has to be removed before this function
    // returns. It would also slow down the timed runs that follow on the same connection.
    sqlite3_trace_v2(connection.handle(), 0, nullptr, nullptr);
    return sql;
}

// Seconds for one shell process that runs `sql` `count` times, its JSON going to /dev/null.
double shell_seconds(const fs::path& database, const std::string& sql, int count) {
    // Each call overwrites the same script file, so two calls must not overlap.
    const auto script = scratch().path / "shell.sql";
    {
        // The inner block closes the stream, and so flushes it, before the shell reads the script.
        // With a count of 0 the script is empty and the shell only starts and exits.
        std::ofstream out(script);
        for (int i = 0; i < count; ++i)
            out << sql << ";\n";
    }
    const auto command =
        fmt::format("sqlite3 -json -readonly '{}' < '{}' > /dev/null", database.string(), script.string());
    // The fastest of three attempts is kept, because other load on the machine can only make a run
    // longer.
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto started = Clock::now();
        if (std::system(command.c_str()) != 0) {
            fmt::print(stderr, "db_bench: `{}` failed\n", command);
            std::exit(1);
        }
        best = std::min(best, duration<double>(Clock::now() - started).count());
    }
    return best;
}

// Microseconds per statement in the shell: the start of the process is measured alone and taken off.
double shell_microseconds(const fs::path& database, const std::string& sql) {
    // The benchmark library may call a benchmark function several times while it looks for an
    // iteration count; the cache keeps the slow shell runs to one set per statement. The key is
    // the SQL text alone, so all calls in one process must use the same database.
    static std::map<std::string, double> measured;
    if (auto found = measured.find(sql); found != measured.end()) return found->second;
    const double start_up = shell_seconds(database, sql, 0);
    // A first estimate from 20 statements. The floor of 1e-6 s keeps the estimate above zero when
    // timing noise makes the difference zero or negative, since the next line divides by it.
    const double trial = std::max(shell_seconds(database, sql, 20) - start_up, 1e-6) / 20;
    // Aims at about 0.3 s of statements: at 100 µs each that is 3000 runs. A 20 ms statement would
    // give 15 and is raised to 20; very fast ones stop at 20000.
    const int count = std::clamp(static_cast<int>(0.3 / trial), 20, 20000);
    const double each = std::max(shell_seconds(database, sql, count) - start_up, 0.0) / count;
    return measured[sql] = each * 1e6;
}

// Microseconds per run of `sql` straight on the C API: step and fetch every column, no records.
double c_api_microseconds(db::Connection& connection, const std::string& sql, std::int64_t runs) {
    // A running sum of what was fetched, handed to DoNotOptimize at the end so that the compiler
    // can't drop the reads.
    std::int64_t touched = 0;
    const auto started = Clock::now();
    for (std::int64_t run = 0; run < runs; ++run) {
        sqlite3_stmt* statement = nullptr;
        // Preparing is inside the timed loop on purpose of comparison: the shell also parses the
        // statement anew for each copy in its script.
        sqlite3_prepare_v2(connection.handle(), sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column) {
                switch (sqlite3_column_type(statement, column)) {
                    case SQLITE_INTEGER:
                        touched += sqlite3_column_int64(statement, column);
                        break;
                    case SQLITE_FLOAT:
                        touched += static_cast<std::int64_t>(sqlite3_column_double(statement, column));
                        break;
                    case SQLITE_TEXT:
                        // Adding the first byte is enough to use the text; for an empty text that
                        // byte is its terminating zero.
                        touched += sqlite3_column_text(statement, column)[0];
                        break;
                    default:
                        break;
                }
            }
        }
        sqlite3_finalize(statement);
    }
    benchmark::DoNotOptimize(touched);
    return duration<double, std::micro>(Clock::now() - started).count() / static_cast<double>(runs);
}

// ---- Reads

struct ReadCase {
    std::string name;
    db::DayRange range;
};

std::vector<ReadCase> read_cases() {
    const auto last = bench::last_synthetic_day();
    // Days are subtracted on sys_days, so month and year ends come out right. The last synthetic
    // day is 2025-12-28, so back(29) is 2025-11-29: 30 days with both ends counted. In the same
    // way back(364) spans 365 days.
    const auto back = [&](int n) { return db::Date(sys_days(last) - days(n)); };
    return {
        {"1_day", {db::DayRange::Day{last}}},
        {"30_days", {db::DayRange::Between{back(29), last}}},
        {"1_year", {db::DayRange::Between{back(364), last}}},
        {"all", {db::DayRange::All{}}},
    };
}

// Runs `query` (which returns the number of rows read) on a kept read-only connection.
void read_benchmark(benchmark::State& state, const fs::path& database,
                    const std::function<std::size_t(db::Connection&)>& query) {
    auto connection = open_reader(database);
    // This untimed run captures the SQL and also warms the connection's cache before the measured
    // loop.
    const auto sql = expanded_sql(connection, [&] { query(connection); });
    std::size_t rows = 0;
    // The library's own timing isn't available as a number in here, so the average needed for the
    // ratio is taken with a separate clock around the same loop.
    const auto started = Clock::now();
    for (auto _ : state) {
        rows = query(connection);
        benchmark::DoNotOptimize(rows);
    }
    const double ours =
        duration<double, std::micro>(Clock::now() - started).count() / static_cast<double>(state.iterations());
    // The shell and C API measurements come after the loop, where the benchmark's timer has
    // stopped, so they don't count towards its reported time.
    const double shell = shell_microseconds(database, sql);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["c_api_us"] = c_api_microseconds(connection, sql, state.iterations());
    state.counters["sqlite3_json_us"] = shell;
    // Below 1 means that reading into records took less time than the shell: 50 µs against 100 µs
    // gives 0.5.
    state.counters["ratio"] = ours / shell;
}

// A failed query ends the process, so the time of an error path is never reported as a read.
template <class Rows>
std::size_t count_rows(const db::Result<Rows>& rows) {
    if (!rows) {
        fmt::print(stderr, "db_bench: {}\n", rows.error().message());
        std::exit(1);
    }
    return rows->size();
}

// The outer lambdas capture by value because they run later, from RunSpecifiedBenchmarks, when
// this function and its loop variables are gone. The inner ones may capture by reference, as they
// are used only while the outer one runs.
void register_reads(const fs::path& database) {
    for (const auto& [name, range] : read_cases()) {
        benchmark::RegisterBenchmark(("daily_summary/" + name).c_str(), [=](benchmark::State& state) {
            read_benchmark(state, database,
                           [&](db::Connection& c) { return count_rows(db::query_daily_summary(c, range)); });
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("sleep/" + name).c_str(), [=](benchmark::State& state) {
            read_benchmark(state, database, [&](db::Connection& c) { return count_rows(db::query_sleep(c, range)); });
        })->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("activities_limit_100/" + name).c_str(), [=](benchmark::State& state) {
            read_benchmark(state, database, [&](db::Connection& c) {
                return count_rows(db::query_activities(c, range, std::nullopt, 100));
            });
        })->Unit(benchmark::kMicrosecond);
    }
    // The MCP mode opens a read-only connection for every tool call.
    benchmark::RegisterBenchmark("mcp_call/open_and_activities_limit_20_all", [=](benchmark::State& state) {
        // The connection lives inside the loop body, so opening and closing it are both part of
        // each iteration's time.
        std::size_t rows = 0;
        for (auto _ : state) {
            auto connection = open_reader(database);
            rows = count_rows(db::query_activities(connection, {db::DayRange::All{}}, std::nullopt, 20));
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = static_cast<double>(rows);
    })->Unit(benchmark::kMicrosecond);
}

std::string cpu_model() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        // The line reads "model name", a tab, a colon, a space and the name, so the value starts
        // two characters after the colon. Where the file or such a line doesn't exist, the result
        // is "unknown".
        if (line.starts_with("model name")) return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    // Initialize takes the flags it knows out of argc and argv, so the argument count is checked
    // only after it: what is left is the program name and perhaps the database path.
    benchmark::Initialize(&argc, argv);
    fs::path database;
    if (argc > 2) {
        fmt::print(stderr, "usage: db_bench [benchmark flags] [GARMIN_DB]\n");
        return 2;
    }
    if (argc == 2) {
        database = argv[1];
    } else {
        database = scratch().path / "garmin.db";
        auto stats = bench::generate_ten_year_db(database);
        if (!stats) {
            fmt::print(stderr, "db_bench: {}\n", stats.error().message());
            return 1;
        }
    }
    benchmark::AddCustomContext("cpu_model", cpu_model());
    benchmark::AddCustomContext("nproc", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::AddCustomContext("sqlite", sqlite3_libversion());
    benchmark::AddCustomContext("database",
                                fmt::format("{} ({} MB)", database.string(), fs::file_size(database) >> 20));

    // One iteration already writes the whole file, so the count is fixed at 1 instead of letting
    // the library choose; the three repetitions show the spread.
    benchmark::RegisterBenchmark("upsert/ten_years", upsert_ten_years)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
    register_reads(database);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
