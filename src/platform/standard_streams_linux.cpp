/*
 * Wraps the POSIX read and write calls so that callers see neither interruptions nor partial
 * writes, and prepares descriptors 0 to 2 at start-up. guard_standard_streams has to run before
 * the process opens other files, since a file opened earlier could already have taken a closed
 * stream's number.
 */
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kestova::platform {

StreamHandle standard_input() { return STDIN_FILENO; }
StreamHandle standard_output() { return STDOUT_FILENO; }
StreamHandle standard_error() { return STDERR_FILENO; }

std::expected<std::size_t, std::error_code> read_some(StreamHandle stream, std::span<char> into) {
    for (;;) {
        const ssize_t got = ::read(stream, into.data(), into.size());
        // Zero is passed on as success, so a caller must test for it to notice the end. An empty
        // `into` also gives zero.
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(std::error_code(errno, std::generic_category()));
    }
}

std::expected<void, std::error_code> write_all(StreamHandle stream, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(stream, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::generic_category()));
        }
        // Drops what was accepted, so a retry after an interruption resumes at the first unwritten
        // byte.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// The setting holds for the whole process, and an ignored signal stays ignored across execv.
void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void guard_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD changes nothing and fails on a descriptor that is not open, which makes it a
        // plain test for a closed stream.
        if (::fcntl(fd, F_GETFD) != -1) continue;
        // open() takes the lowest free descriptor: this one, since the lower ones are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) ::close(opened);
    }
    ignore_broken_pipe();
}

}  // namespace kestova::platform
