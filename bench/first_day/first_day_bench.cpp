// first_day_bench TEST_APP KESTOVA [FLOOR] [RUNS]
//
// The figures a new user meets, in one run (inside tests/e2e/support/run_under_display.sh, which
// gives a private Xvfb, a D-Bus session with a keyring, and WebKit's software rendering):
//   - cold start to the sign-in card painted: TEST_APP (the test build: the release start-up
//     with the automation hook and loopback Garmin hosts) spawned with a new, empty home, until its
//     step script has seen the card's button and two animation frames; the median of RUNS
//     (default 11), each paired with a start of FLOOR when given (the bare WebKitGTK window of
//     the shared webkit-floor program) and the ratio taken pair by pair;
//   - cold start to the dashboard with a year of data painted: signed in (tokens in the keyring,
//     accepted by the fake Garmin server of tests/fakes), a home holding a garmin.db that the
//     app's own first sync filled from the fixture year, until the three charts, the activities
//     table and the profile's name are painted; the median of RUNS;
//   - resident memory 3 s after that: the UI process's RSS, and RSS and PSS of each process of
//     its tree (the WebKit web and network processes);
//   - idle CPU of that tree over the next 60 s, as a share of one core;
//   - MCP: `KESTOVA --mcp-stdio` over the same garmin.db, spawn to the initialize answer, and
//     spawn to the answer of get_daily_summary for the whole year; medians of 4 * RUNS.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/clock.hpp"
#include "core/time.hpp"
#include "db/days.hpp"
#include "fakes/fake_garmin_server.hpp"
#include "fakes/garmin_year.hpp"
#include "garmin/token_store.hpp"
#include "platform/credential_store.hpp"
#include "process.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kestova::bench;

// The automation hook's scripts: step 1 waits for what the user is to see, then two frames.
constexpr const char* sign_in_card_painted = R"js(
for (;;) {
    if ([...document.querySelectorAll("button")].some((b) => b.textContent.trim() === "Sign in with Garmin")) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
}
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
return "painted";
)js";
// Its result: when (ms after the page's navigation began) the name, the charts and the table
// were first seen.
constexpr const char* dashboard_painted = R"js(
const seen = {};
for (;;) {
    const now = Math.round(performance.now());
    if (!seen.name && document.querySelector("header span")?.textContent === "Jane Runner") seen.name = now;
    if (!seen.charts && document.querySelectorAll("svg.recharts-surface").length >= 3) seen.charts = now;
    if (!seen.table && document.querySelectorAll("table tbody tr").length > 0) seen.table = now;
    if (seen.name && seen.charts && seen.table) break;
    await new Promise((resolve) => setTimeout(resolve, 5));
}
await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
seen.painted = Math.round(performance.now());
return seen;
)js";
// Run once to fill the template home: the first sync, from the first-sync card.
constexpr const char* first_sync = R"js(
const button = () => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Sync now" && !b.disabled);
for (const until = Date.now() + 60000; !button(); await new Promise((resolve) => setTimeout(resolve, 20)))
    if (Date.now() > until) throw new Error("no Sync now button");
const k = window.__KESTOVA__;
const finished = new Promise((resolve) => {
    const emit = k.emit;
    k.emit = (name, payload) => { if (name === "sync://finished") resolve(payload); return emit(name, payload); };
});
button().click();
return await finished;
)js";

constexpr const char* step_done = "automation step 1 result: ";

fs::path fresh_home(const fs::path& scratch, const std::string& name, const char* script) {
    const fs::path home = scratch / name;
    fs::remove_all(home);
    fs::create_directories(home / "steps");
    std::ofstream(home / "steps/1.js") << script;
    return home;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) die("usage: first_day_bench TEST_APP KESTOVA [FLOOR] [RUNS]");
    const std::string app = argv[1];
    const std::string kestova = argv[2];
    const std::string floor = argc > 3 ? argv[3] : "";
    const int runs = argc > 4 ? std::atoi(argv[4]) : 11;
    if (std::getenv("DISPLAY") == nullptr) die("no DISPLAY: run inside run_under_display.sh");
    const fs::path scratch = fs::temp_directory_path() / fmt::format("first-day-bench-{}", ::getpid());
    fs::create_directories(scratch);

    kestova::fakes::FakeGarminServer garmin;
    const auto today = kestova::core::system_clock()->local_date();
    kestova::fakes::install_year(garmin, today, 120);
    const auto env_of = [&](const fs::path& home) {
        return std::map<std::string, std::string>{{"KESTOVA_TEST_DI_AUTH_URL", garmin.base_url()},
                                                  {"KESTOVA_TEST_CONNECT_API_URL", garmin.api_base_url()},
                                                  {"KESTOVA_TEST_STEPS", (home / "steps").string()}};
    };

    // Signed out: the sign-in card, paired with the floor.
    kestova::garmin::KeychainTokenStore tokens(kestova::platform::system_credential_store());
    if (!tokens.clear()) die("the keyring cannot be cleared");
    std::vector<double> card;
    std::vector<double> bare;
    std::vector<double> ratios;
    for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache and is not counted
        const fs::path home = fresh_home(scratch, "card", sign_in_card_painted);
        double a = 0;
        {
            Started started({app}, home, env_of(home), 2);
            a = started.until_line(step_done);
        }
        std::this_thread::sleep_for(500ms);  // the WebKit processes of the last run leave
        double b = 0;
        if (!floor.empty()) {
            Started started({floor}, home, {}, 1);
            b = started.until_line("message after");
            std::this_thread::sleep_for(500ms);
        }
        if (run == 0) continue;
        card.push_back(a);
        if (!floor.empty()) {
            bare.push_back(b);
            ratios.push_back(a / b);
        }
    }

    // Signed in, and the year synced once by the app itself into the template home.
    const auto now = kestova::core::to_timestamp(std::chrono::system_clock::now());
    garmin.add_valid_tokens("access-bench", "refresh-bench");
    if (!tokens.save(kestova::garmin::Tokens{.access_token = "access-bench",
                                             .refresh_token = "refresh-bench",
                                             .client_id = "GARMIN_CONNECT_MOBILE_ANDROID_DI",
                                             .expires_at = now + std::chrono::hours{6},
                                             .refresh_expires_at = now + std::chrono::hours{24 * 30}})) {
        die("the keyring cannot be written");
    }
    const fs::path data = ".local/share/app.morvane.desktop/garmin.db";
    const fs::path synced = scratch / "synced.db";
    {
        const fs::path home = fresh_home(scratch, "template", first_sync);
        auto env = env_of(home);
        env["KESTOVA_TEST_HURRY"] = "100";
        Started started({app}, home, env, 2);
        started.until_line(step_done + std::string("{\"ok\":true}"), 300s);
        started.stop();
        fs::copy_file(home / data, synced);
    }

    std::vector<double> dashboard;
    std::map<std::string, std::vector<double>> phases;
    for (int run = 0; run <= runs; ++run) {
        const fs::path home = fresh_home(scratch, "dashboard", dashboard_painted);
        fs::create_directories((home / data).parent_path());
        fs::copy_file(synced, home / data);
        Started started({app}, home, env_of(home), 2);
        const double ms = started.until_line(step_done);
        const auto seen = nlohmann::json::parse(started.rest_of_line(), nullptr, false);
        started.stop();
        std::this_thread::sleep_for(500ms);
        if (run == 0) continue;
        dashboard.push_back(ms);
        if (seen.is_object()) {
            for (const auto& [name, at] : seen.items())
                phases[name].push_back(at.get<double>());
        }
    }

    fmt::print("cold start to the sign-in card painted, {} runs: {}\n", runs, range_text(card));
    if (!floor.empty()) {
        fmt::print("bare WebKitGTK window (floor), same runs: {}\n", range_text(bare));
        fmt::print("ratio sign-in card / floor, median of the pairs: {:.2f}\n", median(ratios));
    }
    fmt::print("cold start to the dashboard with a year of data painted, {} runs: {}\n", runs, range_text(dashboard));
    fmt::print(
        "  in the page, from its navigation: the name {:.0f} ms, three charts {:.0f} ms, the table {:.0f} ms, "
        "painted {:.0f} ms (medians)\n",
        median(phases["name"]), median(phases["charts"]), median(phases["table"]), median(phases["painted"]));

    {
        const fs::path home = fresh_home(scratch, "idle", dashboard_painted);
        fs::create_directories((home / data).parent_path());
        fs::copy_file(synced, home / data);
        Started started({app}, home, env_of(home), 2);
        started.until_line(step_done);
        std::this_thread::sleep_for(3s);
        long pss = 0;
        const auto tree = process_tree(started.pid());
        fmt::print("resident memory 3 s after the dashboard painted:\n");
        for (const pid_t pid : tree) {
            const long rss = kb_field(pid, "status", "VmRSS:");
            const long process_pss = kb_field(pid, "smaps_rollup", "Pss:");
            pss += process_pss;
            if (rss > 0) {
                fmt::print("  {:<22} RSS {:6.1f} MB, PSS {:6.1f} MB\n", process_name(pid), rss / 1024.0,
                           process_pss / 1024.0);
            }
        }
        fmt::print("  PSS of the {} processes together: {:.1f} MB\n", tree.size(), pss / 1024.0);
        const auto ticks = [&] {
            long total = 0;
            for (const pid_t pid : process_tree(started.pid()))
                total += cpu_ticks(pid);
            return total;
        };
        const long before = ticks();
        const auto from = Clock::now();
        std::this_thread::sleep_for(60s);
        const long after = ticks();
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        fmt::print(
            "idle CPU of the dashboard over {:.0f} s: {:.2f} % of one core ({} ticks)\n", seconds,
            100.0 * static_cast<double>(after - before) / (seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))),
            after - before);
    }

    // The MCP mode over the same year, as Claude starts it: a new process per question.
    const fs::path mcp_home = scratch / "mcp";
    fs::create_directories((mcp_home / data).parent_path());
    fs::copy_file(synced, mcp_home / data, fs::copy_options::overwrite_existing);
    const std::string initialize =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18",)"
        R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
        "\n";
    const std::string initialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                                    "\n";
    const auto first =
        kestova::db::format_day(std::chrono::year_month_day{std::chrono::sys_days{today} - std::chrono::days{364}});
    const std::string year_read =
        fmt::format(R"({{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{{"name":"get_daily_summary",)"
                    R"("arguments":{{"start_date":"{}","end_date":"{}"}}}}}})"
                    "\n",
                    first, kestova::db::format_day(today));
    std::vector<double> mcp_start;
    std::vector<double> mcp_year;
    for (int run = 0; run <= 4 * runs; ++run) {
        Started started({kestova, "--mcp-stdio"}, mcp_home, {}, 1);
        started.write_input(initialize);
        const double answered = started.until_line(R"("id":1,"result")");
        started.write_input(initialized + year_read);
        const double read = started.until_line(R"("id":2,"result")");
        started.stop();
        if (run == 0) continue;
        mcp_start.push_back(answered);
        mcp_year.push_back(read);
    }
    fmt::print("MCP cold start to the initialize answer, {} runs: {}\n", 4 * runs, range_text(mcp_start));
    fmt::print("MCP cold start to a year of get_daily_summary answered, {} runs: {}\n", 4 * runs, range_text(mcp_year));

    (void)tokens.clear();
    fs::remove_all(scratch);
    return 0;
}
