#pragma once
// The byte side of the MCP stdio transport: lines in, lines out.
//
// LineReader reads lines ended by a line feed (a carriage return before it is dropped, and a last
// line without one still counts) of at most `max_bytes`. A longer line is skipped up to its
// end and reported, so that no client can make the server hold more than one such line.
//
// LineWriter writes lines from a thread of its own, so that a client that is slow to read its
// answers never stops the server from reading the client's next lines. Lines wait in memory up
// to a byte budget; past it, a new line waits until the client has read enough.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace kestova::mcp {

class LineReader {
public:
    struct Line {
        std::string text;
    };
    struct TooLong {
        std::size_t bytes;  // the length of the skipped line
    };
    struct End {};
    struct Failed {
        std::string description;
    };
    using Event = std::variant<Line, TooLong, End, Failed>;

    LineReader(int fd, std::size_t max_bytes);

    // Blocks until a whole line, the end of the input or a read failure. After End or Failed
    // every further call answers End.
    Event next();

private:
    int fd_;
    std::size_t max_bytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool finished_ = false;
};

class LineWriter {
public:
    explicit LineWriter(int fd, std::size_t budget_bytes = std::size_t{64} * 1024 * 1024);
    // Writes what is still waiting, then stops the thread.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Queues `line` and a line feed. Once a write has failed, lines are dropped.
    void write(std::string line);
    // Waits until every queued line has been written or a write has failed. Returns the
    // description of the first failure, if any.
    std::optional<std::string> flush();
    // The first write failure so far, without waiting.
    std::optional<std::string> failure();

private:
    void run(std::stop_token stop);

    int fd_;
    std::size_t budget_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    bool writing_ = false;
    std::optional<std::string> failure_;
    std::jthread thread_;  // last: it starts after the members it uses
};

}  // namespace kestova::mcp
