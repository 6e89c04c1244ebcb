/*
 * Starts a program on pipes, times how soon marker text appears in its output, and reads process
 * figures from /proc. A Started owns the child and the parent's two pipe ends. until_line() and
 * rest_of_line() share buffer_, so output read past a marker is kept for the next call. stop() has
 * to reap the child to learn its peak memory. The /proc helpers need only a pid, and those that
 * parse stat go through stat_fields().
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

extern char** environ;

namespace kestova::bench {
namespace {

// The fields of /proc/<pid>/stat after the command name, which may hold spaces and parentheses.
std::istringstream stat_fields(const std::filesystem::path& stat_file, bool& found) {
    std::ifstream stat(stat_file);
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The last ')' ends the command name even when the name holds one: "42 (a) b) S 7" leaves "S
    // 7". A file that cannot be read gives empty text and sets `found` to false.
    const auto close = text.rfind(')');
    found = close != std::string::npos && close + 2 <= text.size();
    return std::istringstream(found ? text.substr(close + 2) : std::string());
}

}  // namespace

void die(const std::string& message) {
    fmt::print(stderr, "{}: {}\n", program_invocation_short_name, message);
    std::exit(1);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives index 2, so
    // 3.
    return values[values.size() / 2];
}

std::string range_text(const std::vector<double>& values) {
    return fmt::format("median {:.0f} ms (min {:.0f}, max {:.0f})", median(values),
                       *std::min_element(values.begin(), values.end()),
                       *std::max_element(values.begin(), values.end()));
}

Started::Started(const std::vector<std::string>& args, const std::filesystem::path& home,
                 const std::map<std::string, std::string>& extra, int watched_stream) {
    int out[2];
    int in[2];
    // O_CLOEXEC keeps the original pipe ends out of the child; the copies made by adddup2 lose
    // that flag and survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) die("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], watched_stream);
    posix_spawn_file_actions_addopen(&actions, watched_stream == 1 ? 2 : 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env_texts;
    // Dropping the inherited entries avoids a second HOME in the list. `extra` is added after this
    // filter, so it can set an XDG folder again.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") || text.starts_with("XDG_CONFIG_HOME=") ||
            text.starts_with("XDG_CACHE_HOME=")) {
            continue;
        }
        env_texts.push_back(text);
    }
    env_texts.push_back("HOME=" + home.string());
    for (const auto& [name, value] : extra)
        env_texts.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers aim into the strings of env_texts, which must not grow or change from here
    // until the spawn.
    for (auto& text : env_texts)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_texts = args;
    std::vector<char*> argv;
    for (auto& arg : argv_texts)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    started_ = Clock::now();
    // posix_spawn takes argv[0] as a path and does not search PATH, so `args` needs at least one
    // entry.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) die("spawn " + args[0]);
    // The parent gives up the child's pipe ends. While it held out[1], reads from out_ would not
    // report the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    out_ = out[0];
    in_ = in[1];
}

Started::~Started() {
    if (pid_ > 0) stop();
    ::close(out_);
    if (in_ >= 0) ::close(in_);
}

void Started::write_input(const std::string& text) {
    if (::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) die("write to the program");
}

double Started::stop() {
    ::kill(pid_, SIGTERM);
    rusage usage{};
    int status = 0;
    // A signal can interrupt the wait, so it is repeated. A child that ended earlier is still
    // collected here with its usage.
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Tells the destructor that the child is already reaped.
    pid_ = -1;
    // Linux reports ru_maxrss in kB: 51200 becomes 50 MB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Started::until_line(const std::string& marker, Clock::duration limit) {
    // The limit counts from the spawn, not from this call, so successive calls share the same time
    // span.
    const auto deadline = started_ + limit;
    while (Clock::now() < deadline) {
        if (const auto at = buffer_.find(marker); at != std::string::npos) {
            // Drops the marker and everything before it: "x port 80\n" with marker "port " leaves
            // "80\n" for rest_of_line(). Searching the gathered buffer also finds a marker split
            // over two reads.
            buffer_.erase(0, at + marker.size());
            return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
        }
        pollfd ready{out_, POLLIN, 0};
        // Waiting in steps of 100 ms lets the loop check the deadline while the program is silent.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        if (got <= 0) die("the program ended before \"" + marker + "\"");
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    die("no \"" + marker + "\" in time");
}

std::string Started::rest_of_line() {
    while (buffer_.find('\n') == std::string::npos) {
        char chunk[4096];
        const ssize_t got = ::read(out_, chunk, sizeof chunk);
        if (got <= 0) break;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    // The line stays in buffer_, so a second call returns the same text. If the output ended
    // without a newline, find() gives npos and the whole buffer is returned.
    return buffer_.substr(0, buffer_.find('\n'));
}

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        bool found = false;
        auto fields = stat_fields(entry.path() / "stat", found);
        // A process may end between the directory listing and this read; it is then left out.
        if (!found) continue;
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::vector<pid_t> tree{root};
    // The list grows while it is walked, hence the index instead of iterators. With root 10, 20
    // started by 10 and 30 by 20, it becomes 10, 20, 30. The root is included even if it has no
    // /proc entry.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, ppid] : parent) {
            if (ppid == tree[i]) tree.push_back(pid);
        }
    }
    return tree;
}

long cpu_ticks(pid_t pid) {
    bool found = false;
    auto fields = stat_fields(fmt::format("/proc/{}/stat", pid), found);
    if (!found) return 0;
    // Fields 3 to 15 of stat(5): state ... utime (14) stime (15).
    std::string field;
    long total = 0;
    // The first token left by stat_fields() is field 3, so `i` starts there to match the numbering
    // of stat(5).
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) total += std::stol(field);
    }
    return total;
}

long kb_field(pid_t pid, const char* file, const char* key) {
    std::ifstream in(fmt::format("/proc/{}/{}", pid, file));
    std::string line;
    while (std::getline(in, line)) {
        // `key` must include the colon, because stol accepts only blanks before the number.
        // "VmRSS:" on "VmRSS:  1234 kB" gives 1234, as stol stops at the unit.
        if (line.starts_with(key)) return std::stol(line.substr(std::string(key).size()));
    }
    return 0;
}

std::string process_name(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/comm", pid));
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace kestova::bench
