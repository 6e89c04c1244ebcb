// desktop_bench KESTOVA [FLOOR] [RUNS]
//
// Whole-process figures of the desktop application under a display (run it inside
// tests/e2e/support/run_under_display.sh, which starts Xvfb and sets WebKit to software rendering):
//   - cold start to first paint: from spawning KESTOVA (each run with a new, empty home) until its
//     standard output shows the page's first bridge call, which the page makes after two animation
//     frames, that is once it has painted; the median of RUNS (default 11);
//   - the same for FLOOR, when given: a bare WebKitGTK window showing one page of a custom scheme
//     that posts a script message after two animation frames (the shared webkit-floor program),
//     spawned in turn with KESTOVA so that both see the same machine; the ratio pair by pair;
//   - the peak RSS of the UI process up to the first paint, for both (wait4), medians;
//   - resident memory 3 s after the first paint: the UI process's RSS, and the proportional set
//     size (PSS) of the whole process tree (the UI process, its WebKit web and network processes
//     and their sandbox);
//   - idle CPU: the CPU time of that process tree over the next 60 s, as a share of one core.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace kestova::bench;

int main(int argc, char** argv) {
    if (argc < 2) die("usage: desktop_bench KESTOVA [FLOOR] [RUNS]");
    const std::string kestova = argv[1];
    const std::string floor = argc > 2 ? argv[2] : "";
    const int runs = argc > 3 ? std::atoi(argv[3]) : 11;
    if (std::getenv("DISPLAY") == nullptr) die("no DISPLAY: run inside run_under_display.sh");
    // The page's first bridge call: the sign-in status, asked as its script first runs.
    const std::string painted = "bridge: auth_status (id 1)";
    const fs::path scratch = fs::temp_directory_path() / fmt::format("desktop-bench-{}", ::getpid());

    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> ratios;
    std::vector<double> ours_peak;
    std::vector<double> bare_peak;
    for (int run = 0; run <= runs; ++run) {  // run 0 warms the page cache and is not counted
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        double a = 0;
        double a_peak = 0;
        {
            Started app({kestova}, scratch);
            a = app.until_line(painted);
            a_peak = app.stop();
        }
        std::this_thread::sleep_for(500ms);  // the WebKit processes of the last run leave
        double b = 0;
        double b_peak = 0;
        if (!floor.empty()) {
            Started program({floor}, scratch);
            b = program.until_line("message after");
            b_peak = program.stop();
            std::this_thread::sleep_for(500ms);
        }
        if (run == 0) continue;
        ours.push_back(a);
        ours_peak.push_back(a_peak);
        if (!floor.empty()) {
            bare.push_back(b);
            bare_peak.push_back(b_peak);
            ratios.push_back(a / b);
        }
    }
    fmt::print("cold start to first paint, median of {} runs: {:.0f} ms (min {:.0f}, max {:.0f})\n", runs, median(ours),
               *std::min_element(ours.begin(), ours.end()), *std::max_element(ours.begin(), ours.end()));
    if (!floor.empty()) {
        fmt::print("bare WebKitGTK window (floor), same runs: {:.0f} ms (min {:.0f}, max {:.0f})\n", median(bare),
                   *std::min_element(bare.begin(), bare.end()), *std::max_element(bare.begin(), bare.end()));
        fmt::print("ratio ours / floor, median of the pairs: {:.2f}\n", median(ratios));
    }
    fmt::print("peak RSS of the UI process up to the first paint, median: {:.1f} MB", median(ours_peak));
    if (!floor.empty()) fmt::print(" (floor: {:.1f} MB)", median(bare_peak));
    fmt::print("\n");

    fs::remove_all(scratch);
    fs::create_directories(scratch);
    Started app({kestova}, scratch);
    app.until_line(painted);
    std::this_thread::sleep_for(3s);
    long pss = 0;
    const auto tree = process_tree(app.pid());
    for (const pid_t pid : tree)
        pss += kb_field(pid, "smaps_rollup", "Pss:");
    fmt::print(
        "resident memory 3 s after the first paint: UI process RSS {:.1f} MB; PSS of the {} processes {:.1f} MB\n",
        kb_field(app.pid(), "status", "VmRSS:") / 1024.0, tree.size(), pss / 1024.0);

    const auto ticks = [&] {
        long total = 0;
        for (const pid_t pid : process_tree(app.pid()))
            total += cpu_ticks(pid);
        return total;
    };
    const long before = ticks();
    const auto started = Clock::now();
    std::this_thread::sleep_for(60s);
    const long after = ticks();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    fmt::print("idle CPU over {:.0f} s: {:.2f} % of one core ({} ticks of {} per second)\n", seconds,
               100.0 * static_cast<double>(after - before) / (seconds * static_cast<double>(::sysconf(_SC_CLK_TCK))),
               after - before, ::sysconf(_SC_CLK_TCK));
    fs::remove_all(scratch);
    return 0;
}
