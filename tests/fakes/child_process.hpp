#pragma once
// A child process for whole-program tests and benchmarks, with its standard input, output and
// error on pipes (its input stays open until close_input()); it is killed and reaped when the
// object goes.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kestova::fakes {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args) {
        int in[2];
        int out[2];
        int err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("spawn");
        }
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            wait();
        }
        close_input();
        close(out_);
        close(err_);
    }

    pid_t pid() const { return pid_; }

    // Ends the child's standard input.
    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next line of standard error; none at its end.
    std::optional<std::string> next_error_line() {
        for (;;) {
            if (const auto end = err_buffer_.find('\n'); end != std::string::npos) {
                std::string line = err_buffer_.substr(0, end);
                err_buffer_.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            const ssize_t got = read(err_, chunk, sizeof chunk);
            if (got <= 0) {
                return std::nullopt;
            }
            err_buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    std::string rest_of_output() {
        std::string all;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(out_, chunk, sizeof chunk)) > 0) {
            all.append(chunk, static_cast<std::size_t>(got));
        }
        return all;
    }

    void kill_now() { kill(pid_, SIGKILL); }

    // The exit status, or -signal.
    int wait() {
        int status = 0;
        // wait4 fills usage_ in the same call that reaps the child.
        wait4(pid_, &status, 0, &usage_);
        pid_ = -1;
        // Exit code 3 gives 3; death by SIGKILL gives -9.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // What the process used, once wait() has returned.
    const rusage& usage() const { return usage_; }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string err_buffer_;
    rusage usage_{};
};

}  // namespace kestova::fakes
