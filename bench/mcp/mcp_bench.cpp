// mcp_bench KESTOVA GARMIN_DB [RUNS]
//
// Whole-process figures of `kestova --mcp-stdio` over a copy of GARMIN_DB (the ten-year file of
// bench/db, `make-bench-db OUT.db`):
//   - cold start: spawn, initialize, one tools/call of get_daily_summary for one day, close the
//     input, wait for the exit; the median of RUNS (default 200) runs;
//   - per-call latency in one process (a year of each day table, the activity reads, the
//     overview): the median round trip of each call, next to the sqlite3 shell (`sqlite3 -json`)
//     running the same statements, per statement with the shell's own start-up taken off;
//   - peak resident size of that process.
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Exits with status 1, which keeps a failed measurement apart from the usage error, for which main
// returns 2. Being noreturn, it can end a branch in a function that must return a value.
[[noreturn]] void die(const std::string& message) {
    fmt::print(stderr, "mcp_bench: {}\n", message);
    std::exit(1);
}

// The fractional millisecond type keeps parts of a millisecond; an integer duration would round
// short calls down to 0.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. It needs at least one value. With an even count
// it takes the upper of the two middle values: 1, 2, 3, 4 gives 3, and 200 runs give the 101st
// smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One child process and the two pipes to its stdin and stdout. Messages are single lines, and call
// works in lockstep: one line out, then one line back, with answers matched by order and not by
// id. There is no destructor, so finish has to be called once to close the pipes and reap the
// child.
class Server {
public:
    Server(const std::string& program, const fs::path& data_home) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe ends become descriptors 0 and 1 of the child. File actions run in the order
        // they were added, so these copies must come before the closes below.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child must not keep in[1]: holding a write end of its own stdin, it would never see
        // the end of input when finish closes the parent's end.
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        const std::string home = "XDG_DATA_HOME=" + data_home.string();
        // This array is the child's whole environment; nothing is inherited from the bench.
        // XDG_DATA_HOME is what leads the server to the copied database.
        char* env[] = {const_cast<char*>(home.c_str()), nullptr};
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--mcp-stdio"), nullptr};
        // posix_spawn returns an error number instead of setting errno, and it does not search
        // PATH.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env) != 0) die("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // The parent keeps just the ends it uses. With its own copy of out[1] still open, read
        // would block after the child's death instead of reporting the end of the output.
        in_ = in[1];
        out_ = out[0];
    }

    // The newline ends the message, so the line itself must hold none; dump() without an indent
    // writes none and escapes those inside strings.
    void send(const std::string& line) {
        const std::string data = line + "\n";
        for (std::size_t done = 0; done < data.size();) {
            // write on a pipe may take only part of the data, so the loop goes on from the first
            // byte not yet written.
            const ssize_t n = ::write(in_, data.data() + done, data.size() - done);
            if (n <= 0) die("write to the server failed");
            done += static_cast<std::size_t>(n);
        }
    }

    // Returns the next line without its newline, blocking until it is complete. Bytes read beyond
    // the newline stay in buffer_ for the next call.
    std::string receive() {
        std::size_t searched = 0;
        for (;;) {
            if (const auto newline = buffer_.find('\n', searched); newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            // What is buffered holds no newline, so the next search starts at the new bytes. A
            // long answer that comes in many chunks is thus scanned once, not again from the start
            // after each read.
            searched = buffer_.size();
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) die("the server closed its output");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // For requests only. A notification gets no answer, so sending one this way would wait for a
    // line that does not come.
    std::string call(const std::string& line) {
        send(line);
        return receive();
    }

    // Closes the input and waits; returns the peak resident size in KiB.
    long finish() {
        ::close(in_);
        int status = 0;
        rusage usage{};
        // wait4 reports the usage of this one child, where getrusage with RUSAGE_CHILDREN would
        // mix in the earlier servers and shells. The output pipe is closed only afterwards, so
        // that a last write by the server does not meet a broken pipe. On Linux ru_maxrss is in
        // KiB.
        if (::wait4(pid_, &status, 0, &usage) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            die("the server did not exit with status 0");
        }
        ::close(out_);
        return usage.ru_maxrss;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

std::string request(int id, const std::string& method, const Json& params) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

std::string tool_call(int id, const std::string& name, const Json& arguments) {
    return request(id, "tools/call", Json{{"name", name}, {"arguments", arguments}});
}

// Built once, before main, so that making the JSON is not part of any timed run.
const std::string initialize = request(0, "initialize",
                                       Json{{"protocolVersion", "2025-06-18"},
                                            {"capabilities", Json::object()},
                                            {"clientInfo", {{"name", "mcp_bench"}, {"version", "1"}}}});
// It has no id, which makes it a JSON-RPC notification: it goes out with send, not call.
const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// First column of the first row, as text. An aggregate such as max(day) over an empty table still
// yields a row, but with NULL, which leaves value empty and ends the bench like a missing row
// does.
std::string first_text(const fs::path& db, const char* sql) {
    sqlite3* c = nullptr;
    sqlite3_stmt* s = nullptr;
    std::string value;
    if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(c, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0)) {
        // Copied here because SQLite's pointer is no longer valid once the statement is finalized.
        value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    // Both calls also run after a failure above: finalizing a null statement does nothing, and a
    // connection that failed to open still has to be closed.
    sqlite3_finalize(s);
    sqlite3_close(c);
    if (value.empty()) die(fmt::format("`{}` found nothing", sql));
    return value;
}

// Seconds for one sqlite3 shell that runs `statements` `count` times, its JSON to /dev/null.
double shell_seconds(const fs::path& db, const fs::path& scratch, const std::vector<std::string>& statements,
                     int count) {
    const auto script = scratch / "shell.sql";
    {
        // The inner scope closes the stream, so the whole script is on disk before the shell reads
        // it. A count of 0 leaves an empty script, which times the shell's start-up alone.
        std::ofstream out(script);
        for (int i = 0; i < count; ++i) {
            for (const auto& sql : statements)
                out << sql << ";\n";
        }
    }
    const auto command = fmt::format("sqlite3 -json -readonly '{}' < '{}' > /dev/null", db.string(), script.string());
    // The fastest of five attempts counts, being the one least disturbed by other load.
    double best = 1e9;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto started = Clock::now();
        if (std::system(command.c_str()) != 0) die("`" + command + "` failed");
        best = std::min(best, ms_since(started) / 1000);
    }
    return best;
}

// Milliseconds for one pass over all the statements, so the eleven of the overview count as one
// call. With 0.01 s for the empty script and 0.51 s for 200 passes, the result is 0.50 / 200 *
// 1000 = 2.5 ms. The max keeps timing noise from giving a negative time.
double shell_ms_per_call(const fs::path& db, const fs::path& scratch, const std::vector<std::string>& statements) {
    const double start_up = shell_seconds(db, scratch, statements, 0);
    const int count = 200;
    return std::max(shell_seconds(db, scratch, statements, count) - start_up, 0.0) / count * 1000;
}

// One row of the latency table: the request line is built beforehand, so the timed loop only sends
// it.
struct Case {
    std::string label;
    std::string line;
    std::vector<std::string> statements;  // what the shell runs for the same answer
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: mcp_bench KESTOVA GARMIN_DB [RUNS]\n", stderr);
        return 2;
    }
    const std::string kestova = fs::absolute(argv[1]).string();
    const int runs = argc == 4 ? std::atoi(argv[3]) : 200;

    // mkdtemp replaces the X characters in place, so afterwards pattern holds the name of the new
    // folder.
    std::string pattern = (fs::temp_directory_path() / "kestova-mcp-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) die("mkdtemp");
    const fs::path scratch = pattern;
    // The server is given no database path; it gets scratch as XDG_DATA_HOME, so the copy has to
    // lie at this place below it.
    const fs::path db = scratch / "app.morvane.desktop" / "garmin.db";
    fs::create_directories(db.parent_path());
    fs::copy_file(argv[2], db);

    const std::string last_day = first_text(db, "SELECT max(day) FROM daily_summary");
    // The calendar year of the newest day, not the last 365 days: 2025-12-28 gives 2025, and the
    // cases then ask for 2025-01-01 to 2025-12-31.
    const std::string year = last_day.substr(0, 4);
    const std::string activity = first_text(db, "SELECT activity_id FROM activities ORDER BY start_time DESC LIMIT 1");
    const std::string laps =
        first_text(db, fmt::format("SELECT count(*) FROM activity_laps WHERE activity_id = '{}'", activity).c_str());

    // Cold start.
    std::vector<double> cold;
    long cold_rss = 0;
    const std::string one_day = tool_call(1, "get_daily_summary", Json{{"date", last_day}});
    for (int i = 0; i < runs; ++i) {
        // The clock starts before the spawn and is read after finish, so process start and exit
        // are both in the figure.
        const auto started = Clock::now();
        Server server(kestova, scratch);
        server.call(initialize);
        server.send(initialized);
        // A search in the raw text, which expects the server to write compact JSON with no space
        // after the colon.
        if (server.call(one_day).find("\"isError\":false") == std::string::npos) die("get_daily_summary failed");
        cold_rss = std::max(cold_rss, server.finish());
        cold.push_back(ms_since(started));
    }

    const std::string activity_columns =
        "activity_id, name, description, type, laps, sport, sub_sport, training_load, training_effect, "
        "anaerobic_training_effect, start_time, stop_time, elapsed_time, moving_time, distance, calories, avg_hr, "
        "max_hr, avg_rr, max_rr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent, max_temperature, "
        "min_temperature, start_lat, start_long, stop_lat, stop_long, hrz_1_time, hrz_2_time, hrz_3_time, "
        "hrz_4_time, hrz_5_time";
    // The statements of one overview call: the table names, a row count for each of eight tables,
    // and two date ranges.
    std::vector<std::string> overview = {
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"};
    for (const char* table :
         {"activities", "activity_laps", "daily_summary", "hrv", "resting_hr", "sleep", "sync_days", "sync_state"}) {
        overview.push_back(fmt::format("SELECT count(*) AS row_count FROM \"{}\"", table));
    }
    overview.push_back("SELECT (SELECT min(start_time) FROM activities), (SELECT max(start_time) FROM activities)");
    overview.push_back("SELECT (SELECT min(day) FROM daily_summary), (SELECT max(day) FROM daily_summary)");
    const std::vector<Case> cases = {
        {fmt::format("get_daily_summary, the year {}", year),
         tool_call(2, "get_daily_summary", Json{{"start_date", year + "-01-01"}, {"end_date", year + "-12-31"}}),
         {fmt::format("SELECT day, hr_min, hr_max, rhr, stress_avg, step_goal, steps, moderate_activity_time, "
                      "vigorous_activity_time, intensity_time_goal, floors_up, floors_down, floors_goal, distance, "
                      "calories_goal, calories_total, calories_bmr, calories_active, calories_consumed, spo2_avg, "
                      "spo2_min, rr_waking_avg, rr_max, rr_min, bb_charged, bb_max, bb_min, description FROM "
                      "daily_summary WHERE day >= '{0}-01-01' AND day <= '{0}-12-31' ORDER BY day DESC",
                      year)}},
        {fmt::format("get_sleep, the year {}", year),
         tool_call(6, "get_sleep", Json{{"start_date", year + "-01-01"}, {"end_date", year + "-12-31"}}),
         {fmt::format("SELECT day, start, \"end\", total_sleep, deep_sleep, light_sleep, rem_sleep, awake, avg_spo2, "
                      "avg_rr, avg_stress, score, qualifier FROM sleep WHERE day >= '{0}-01-01' AND day <= "
                      "'{0}-12-31' ORDER BY day DESC",
                      year)}},
        {fmt::format("get_resting_hr, the year {}", year),
         tool_call(7, "get_resting_hr", Json{{"start_date", year + "-01-01"}, {"end_date", year + "-12-31"}}),
         {fmt::format("SELECT day, resting_heart_rate FROM resting_hr WHERE day >= '{0}-01-01' AND day <= "
                      "'{0}-12-31' ORDER BY day DESC",
                      year)}},
        {fmt::format("get_hrv, the year {}", year),
         tool_call(8, "get_hrv", Json{{"start_date", year + "-01-01"}, {"end_date", year + "-12-31"}}),
         {fmt::format("SELECT day, weekly_avg, last_night_avg, last_night_5min_high, baseline_low, baseline_upper, "
                      "status FROM hrv WHERE day >= '{0}-01-01' AND day <= '{0}-12-31' ORDER BY day DESC",
                      year)}},
        {"list_activities, limit 100",
         tool_call(3, "list_activities", Json{{"limit", 100}}),
         {fmt::format("SELECT {} FROM activities WHERE 1 = 1 ORDER BY start_time DESC, activity_id LIMIT 100",
                      activity_columns)}},
        {fmt::format("get_activity with its {} laps", laps),
         tool_call(4, "get_activity", Json{{"activity_id", activity}}),
         {fmt::format("SELECT {} FROM activities WHERE activity_id = '{}'", activity_columns, activity),
          fmt::format("SELECT activity_id, lap, start_time, stop_time, elapsed_time, moving_time, distance, calories, "
                      "avg_hr, max_hr, avg_cadence, max_cadence, avg_speed, max_speed, ascent, descent FROM "
                      "activity_laps WHERE activity_id = '{}' ORDER BY lap",
                      activity)}},
        {"get_data_overview", tool_call(5, "get_data_overview", Json::object()), overview},
    };

    // One process serves all the cases, so these figures leave out the start-up and the peak size
    // below covers every call.
    Server server(kestova, scratch);
    server.call(initialize);
    server.send(initialized);
    fmt::print(
        "cold start (spawn, initialize, get_daily_summary for {}, close): median {:.2f} ms over {} runs, "
        "peak RSS {:.1f} MB\n",
        last_day, median(cold), runs, cold_rss / 1024.0);
    fmt::print("{:<40} {:>12} {:>14} {:>8} {:>12}\n", "call", "median ms", "sqlite3 -json", "ratio", "answer bytes");
    for (const auto& c : cases) {
        std::vector<double> times;
        std::size_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            // Only the round trip is timed; the check of the answer comes after the reading is
            // taken.
            const auto started = Clock::now();
            const std::string answer = server.call(c.line);
            times.push_back(ms_since(started));
            if (answer.find("\"isError\":false") == std::string::npos) die(c.label + ": " + answer.substr(0, 300));
            bytes = answer.size();
        }
        const double ours = median(times);
        // Runs after the timed calls of this case, while the server sits idle, so the two do not
        // compete. A ratio above 1 means that the server's round trip took longer than the shell's
        // pass.
        const double shell = shell_ms_per_call(db, scratch, c.statements);
        fmt::print("{:<40} {:>12.3f} {:>14.3f} {:>8.2f} {:>12}\n", c.label, ours, shell, ours / shell, bytes);
    }
    fmt::print("peak RSS of the serving process: {:.1f} MB\n", server.finish() / 1024.0);
    // Comes after finish, when the server has exited and no longer uses the copy.
    fs::remove_all(scratch);
    return 0;
}
