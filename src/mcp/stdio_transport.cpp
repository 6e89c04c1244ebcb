/*
 * Cuts a descriptor's bytes into lines and sends lines out through a background thread. On the way
 * in, next() works through one fixed buffer between begin_ and end_ and refills it only when the
 * two meet, so bytes after a line feed stay there for the following call. On the way out, write()
 * appends to a queue that run() empties one line at a time. mutex_ guards the queue, its byte
 * count, writing_ and failure_, while changed_ alone wakes blocked writers, flush() and the
 * thread.
 */
#include "mcp/stdio_transport.hpp"

#include <cstring>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/standard_streams.hpp"

namespace kestova::mcp {
namespace {

constexpr std::size_t read_chunk = 64 * 1024;

std::string system_error(const char* what, const std::error_code& error) {
    return fmt::format("{}: {}", what, error.message());
}

// Writes all of `data`; none on success, else why it stopped.
std::optional<std::string> write_all(int fd, std::string_view data) {
    auto written = platform::write_all(fd, data);
    if (!written) return system_error("cannot write to standard output", written.error());
    return std::nullopt;
}

}  // namespace

LineReader::LineReader(int fd, std::size_t max_bytes) : fd_(fd), max_bytes_(max_bytes), buffer_(read_chunk) {}

LineReader::Event LineReader::next() {
    std::string line;
    bool skipping = false;
    std::size_t skipped = 0;
    for (;;) {
        if (begin_ == end_) {
            if (finished_) {
                // The input ended inside a line over the limit. The next call starts with skipping
                // false and line empty, so it falls through to End.
                if (skipping) return TooLong{skipped};
                if (!line.empty()) return Line{std::move(line)};
                return End{};
            }
            const auto got = platform::read_some(fd_, buffer_);
            if (!got) {
                // A partly collected line is dropped here, since only the failure is returned.
                finished_ = true;
                return Failed{system_error("cannot read standard input", got.error())};
            }
            if (*got == 0) {
                finished_ = true;
                // Goes back to the finished_ check, which hands out an unterminated last line
                // before End.
                continue;
            }
            begin_ = 0;
            end_ = *got;
        }

        const char* const start = buffer_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
        const std::size_t length = newline ? static_cast<std::size_t>(newline - start) : end_ - begin_;
        if (skipping) {
            skipped += length;
        } else if (line.size() + length > max_bytes_) {
            // With a limit of 10, 8 bytes held and 5 more found, 13 exceeds 10: skipped starts at
            // 13 and later pieces only add to it. A carriage return counts towards the limit, as
            // it is dropped later.
            skipping = true;
            skipped = line.size() + length;
            std::string().swap(line);  // give the memory back at once
        } else {
            line.append(start, length);
        }
        begin_ += length;
        if (!newline) continue;

        ++begin_;
        if (skipping) return TooLong{skipped};
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return Line{std::move(line)};
    }
}

LineWriter::LineWriter(int fd, std::size_t budget_bytes)
    : fd_(fd), budget_(budget_bytes), thread_([this](std::stop_token stop) { run(stop); }) {}

LineWriter::~LineWriter() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void LineWriter::write(std::string line) {
    line += '\n';
    std::unique_lock lock(mutex_);
    // One line larger than the whole budget still goes out, once the queue is empty.
    changed_.wait(lock, [&] { return failure_ || queue_.empty() || queued_bytes_ + line.size() <= budget_; });
    if (failure_) return;
    queued_bytes_ += line.size();
    queue_.push_back(std::move(line));
    changed_.notify_all();
}

std::optional<std::string> LineWriter::flush() {
    std::unique_lock lock(mutex_);
    // run() takes a line off the queue before writing it, so an empty queue alone would let
    // flush() return in the middle of a write.
    changed_.wait(lock, [&] { return failure_ || (queue_.empty() && !writing_); });
    return failure_;
}

std::optional<std::string> LineWriter::failure() {
    std::scoped_lock lock(mutex_);
    return failure_;
}

void LineWriter::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A stop request ends the wait, but whatever is queued is still written first.
        changed_.wait(lock, stop, [&] { return !queue_.empty(); });
        if (queue_.empty()) return;
        std::string line = std::move(queue_.front());
        queue_.pop_front();
        writing_ = true;
        // Unlocked during the write, so a slow reader at the other end does not keep write() from
        // queueing.
        lock.unlock();
        auto failed = write_all(fd_, line);
        lock.lock();
        writing_ = false;
        // The line being written counts against the budget until this point.
        queued_bytes_ -= line.size();
        if (failed) {
            // Setting failure_ also releases writers blocked on the budget; they drop their lines,
            // and this thread ends.
            failure_ = std::move(failed);
            queue_.clear();
            queued_bytes_ = 0;
        }
        changed_.notify_all();
        if (failure_) return;
    }
}

}  // namespace kestova::mcp
