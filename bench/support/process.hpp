#pragma once
// Whole-process benchmark drivers' shared parts: a program started with a home of its own whose
// output is read for marker lines, the figures /proc gives of it and its children, and medians.
// Any failure ends the driver with one line on standard error.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestova::bench {

using Clock = std::chrono::steady_clock;

// "<driver>: <message>" on standard error, then exit 1.
[[noreturn]] void die(const std::string& message);

// The middle value (0 for none).
double median(std::vector<double> values);
// "median M ms (min A, max B)"; `values` must not be empty.
std::string range_text(const std::vector<double>& values);

// A program started with HOME set to `home` (its XDG home folders unset, so they follow it) and
// the `extra` variables; `watched_stream` (1 or 2) is read for marker lines, the other output goes
// to /dev/null, and its input is a pipe.
class Started {
public:
    Started(const std::vector<std::string>& args, const std::filesystem::path& home,
            const std::map<std::string, std::string>& extra = {}, int watched_stream = 1);
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started();

    void write_input(const std::string& text);
    // Ends the program (SIGTERM, when it has not ended by itself), waits for it and gives its peak
    // RSS in MB.
    double stop();
    // Milliseconds from the spawn until a line containing `marker` was written.
    double until_line(const std::string& marker, Clock::duration limit = std::chrono::seconds(90));
    // The rest of the line whose marker until_line() last found.
    std::string rest_of_line();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
    Clock::time_point started_;
};

// The process and everything it started, found through the parent links of /proc.
std::vector<pid_t> process_tree(pid_t root);
// utime + stime of a process, in clock ticks.
long cpu_ticks(pid_t pid);
// A "Key: N kB" figure of /proc/<pid>/<file>, in kB; 0 when absent.
long kb_field(pid_t pid, const char* file, const char* key);
// /proc/<pid>/comm.
std::string process_name(pid_t pid);

}  // namespace kestova::bench
