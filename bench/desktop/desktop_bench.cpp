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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void die(const std::string& message) {
    fmt::print(stderr, "desktop_bench: {}\n", message);
    std::exit(1);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A started program whose standard output is read for one marker line.
class Started {
public:
    Started(const std::string& program, const fs::path& home) {
        int out[2];
        if (::pipe(out) != 0) die("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env_texts;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            if (text.starts_with("HOME=") || text.starts_with("XDG_")) continue;
            env_texts.push_back(text);
        }
        env_texts.push_back("HOME=" + home.string());
        std::vector<char*> envp;
        for (auto& text : env_texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        started_ = Clock::now();
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) die("spawn " + program);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (pid_ > 0) stop();
        ::close(out_);
    }

    // Ends the program (when it has not ended by itself) and returns its peak RSS in MB.
    double stop() {
        ::kill(pid_, SIGTERM);
        rusage usage{};
        int status = 0;
        ::wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        return static_cast<double>(usage.ru_maxrss) / 1024.0;
    }

    // Milliseconds from the spawn until a line containing `marker` was written.
    double until_line(const std::string& marker) {
        std::string buffer;
        const auto deadline = started_ + 60s;
        while (Clock::now() < deadline) {
            pollfd ready{out_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) die("the program ended before \"" + marker + "\"");
            buffer.append(chunk, static_cast<std::size_t>(got));
            if (buffer.find(marker) != std::string::npos) {
                return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            }
        }
        die("no \"" + marker + "\" within 60 s");
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    Clock::time_point started_;
};

// The process and everything it started, found through the parent links of /proc.
std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, ppid] : parent) {
            if (ppid == tree[i]) tree.push_back(pid);
        }
    }
    return tree;
}

// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

// A "Key: N kB" figure of /proc/<pid>/<file>, in kB.
long kb_field(pid_t pid, const char* file, const char* key) {
    std::ifstream in(fmt::format("/proc/{}/{}", pid, file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) return std::stol(line.substr(std::string(key).size()));
    }
    return 0;
}

}  // namespace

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
            Started app(kestova, scratch);
            a = app.until_line(painted);
            a_peak = app.stop();
        }
        std::this_thread::sleep_for(500ms);  // the WebKit processes of the last run leave
        double b = 0;
        double b_peak = 0;
        if (!floor.empty()) {
            Started program(floor, scratch);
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
    Started app(kestova, scratch);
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
