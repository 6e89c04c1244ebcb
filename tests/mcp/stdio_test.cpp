/*
 * Tests the stdio transport from the bottom up: LineReader cuts input into lines, LineWriter sends
 * lines out, and serve_mcp_stdio runs a whole session over three descriptors. In-memory files
 * serve as streams where the content is known beforehand; pipes are used where the far end has to
 * disappear. In these tests the status is 0 for a session that opened and then reached the end of
 * its input, and 1 with a line on the error descriptor when the opening or a later write failed.
 */
#include "mcp/stdio.hpp"

#include <csignal>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mcp/jsonrpc.hpp"
#include "mcp/stdio_transport.hpp"
#include "support/temp_dir.hpp"

namespace kestova::mcp {
namespace {

// An in-memory file: what a test writes, the code under test reads from the start.
class MemoryFile {
public:
    // Writing moves the descriptor's offset to the end, so it is set back to 0 here; otherwise the
    // reader would meet the end of the file at once.
    explicit MemoryFile(std::string_view content = {}) : fd_(::memfd_create("kestova-test", 0)) {
        if (!content.empty()) {
            EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        }
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(fd_); }
    int fd() const { return fd_; }
    // Seeking to the end yields the size, and pread then reads from 0 without moving the offset,
    // so later writes would still append.
    std::string content() const {
        std::string out(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(fd_, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
        return out;
    }

private:
    int fd_;
};

// Turns the reader's events into strings that compare easily, up to and including the first end or
// failure.
std::vector<std::string> read_all(std::string_view input, std::size_t max_bytes) {
    MemoryFile file(input);
    LineReader reader(file.fd(), max_bytes);
    std::vector<std::string> events;
    for (;;) {
        auto event = reader.next();
        if (auto* line = std::get_if<LineReader::Line>(&event)) {
            events.push_back("line:" + line->text);
        } else if (auto* too_long = std::get_if<LineReader::TooLong>(&event)) {
            events.push_back("too long:" + std::to_string(too_long->bytes));
        } else {
            events.push_back(std::holds_alternative<LineReader::End>(event) ? "end" : "failed");
            break;
        }
    }
    // Reading past the last event must report the end again.
    EXPECT_TRUE(std::holds_alternative<LineReader::End>(reader.next()));
    return events;
}

using Events = std::vector<std::string>;

TEST(LineReader, SplitsLinesAndSkipsTooLongOnes) {
    // The limit is 8 bytes, not counting the line break: "12345678" passes, while "123456789" is
    // reported as 9 bytes and the next line is read as usual. A carriage return before the break
    // is dropped, and a last line without a break still counts.
    const struct {
        std::string input;
        Events events;
    } cases[] = {
        {"", {"end"}},
        {"a\nbb\n", {"line:a", "line:bb", "end"}},
        {"a\r\nb", {"line:a", "line:b", "end"}},
        {"\n\n", {"line:", "line:", "end"}},
        {"12345678\nx\n", {"line:12345678", "line:x", "end"}},
        {"123456789\nx\n", {"too long:9", "line:x", "end"}},
        {"x\n123456789", {"line:x", "too long:9", "end"}},
        {std::string(200'000, 'y') + "\nz\n", {"too long:200000", "line:z", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(read_all(c.input, 8), c.events);
    }
    // Lines longer than one read of the descriptor are put together.
    const std::string big(300'000, 'q');
    EXPECT_EQ(read_all(big + "\n", max_message_bytes), (Events{"line:" + big, "end"}));
}

TEST(LineWriter, WritesLinesInOrderAndReportsABrokenPipe) {
    // By default SIGPIPE would kill the test process; when it is ignored, the write returns an
    // error that can be checked.
    std::signal(SIGPIPE, SIG_IGN);
    MemoryFile out;
    {
        // The fifty numbers with their line breaks take 140 bytes against a budget of 16, so the
        // writer has to pass lines on while more come in, without losing or reordering them.
        LineWriter writer(out.fd(), 16);
        for (int i = 0; i < 50; ++i)
            writer.write(std::to_string(i));
        writer.write(std::string(40, 'L'));  // larger than the whole budget
        EXPECT_FALSE(writer.flush());
    }
    std::string expected;
    for (int i = 0; i < 50; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(out.content(), expected + std::string(40, 'L') + "\n");

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    LineWriter broken(fds[1]);
    broken.write("lost");
    const auto failure = broken.flush();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "cannot write to standard output: Broken pipe");
    // A write after the failure must not clear it: the failure stays on record.
    broken.write("dropped");
    EXPECT_TRUE(broken.failure());
    ::close(fds[1]);
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome serve(std::string_view input) {
    // An in-memory file ends where its content ends, so the server sees the end of its input and
    // returns by itself.
    MemoryFile in(input), out, err;
    const int status = serve_mcp_stdio(in.fd(), out.fd(), err.fd());
    return {status, out.content(), err.content()};
}

constexpr std::string_view initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
    "\n";

class ServeTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Declared after `dir`, whose path it uses. It points the server at an empty folder, so a real
    // database on the machine is not picked up.
    testing::ScopedEnv data{"XDG_DATA_HOME", dir.path().string()};
};

TEST_F(ServeTest, ASessionThatEndsWithItsInputExitsZeroQuietly) {
    const auto outcome = serve(std::string(initialize) +
                               R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                               "\n" +
                               R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_sleep"}})"
                               "\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const auto lines = std::count(outcome.out.begin(), outcome.out.end(), '\n');
    ASSERT_EQ(lines, 2);
    EXPECT_NE(outcome.out.find(R"("id":2,"result":{"content":[{"type":"text","text":"No Garmin data yet)"),
              std::string::npos);
    // The MCP mode never creates the database or its folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ServeTest, OpeningFailures) {
    // `answers` counts the lines written before the opening failed. A ping and a junk line are
    // each answered, yet the session still waits for initialize when the input ends; after
    // tools/list, the valid initialize that follows gets no line.
    const struct {
        std::string input;
        const char* err;
        std::size_t answers;
    } cases[] = {
        {"", "zuvaza VOV: failed to start: connection closed: initialize request\n", 0},
        {R"({"jsonrpc":"2.0","id":0,"method":"ping"})"
         "\n",
         "zuvaza VOV: failed to start: connection closed: initialize request\n", 1},
        {"junk\n", "zuvaza VOV: failed to start: connection closed: initialize request\n", 1},
        {R"({"jsonrpc":"2.0","id":0,"method":"tools/list"})"
         "\n" +
             std::string(initialize),
         "zuvaza VOV: failed to start: expected an initialize request, got the request \"tools/list\"\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto outcome = serve(c.input);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(static_cast<std::size_t>(std::count(outcome.out.begin(), outcome.out.end(), '\n')), c.answers);
    }
}

TEST_F(ServeTest, AnAnswerThatCannotBeWrittenFailsTheOpening) {
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    // The initialize answer cannot be written: the opening fails.
    MemoryFile in(initialize), err;
    EXPECT_EQ(serve_mcp_stdio(in.fd(), fds[1], err.fd()), 1);
    EXPECT_EQ(err.content(), "zuvaza VOV: failed to start: cannot write to standard output: Broken pipe\n");
    ::close(fds[1]);
}

TEST_F(ServeTest, AClientThatStopsReadingWhileServedStopsTheServerWithAnError) {
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    MemoryFile err;
    // Written by the server thread and read only after join(), so a plain int is enough.
    int status = -1;
    std::thread server([&] { status = serve_mcp_stdio(in[0], out[1], err.fd()); });
    ASSERT_EQ(::write(in[1], initialize.data(), initialize.size()), static_cast<ssize_t>(initialize.size()));
    char byte = 0;
    // Takes the whole initialize answer before the read end is closed. Closing earlier could make
    // that answer fail, and the text would then be "failed to start" and not "stopped with an
    // error".
    while (::read(out[0], &byte, 1) == 1 && byte != '\n') {
    }
    ::close(out[0]);
    const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                             "\n";
    // The answer to this ping is the write that meets the closed pipe; without a request there
    // would be nothing to write and no failure to report.
    ASSERT_EQ(::write(in[1], ping.data(), ping.size()), static_cast<ssize_t>(ping.size()));
    ::close(in[1]);
    server.join();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.content(), "zuvaza VOV: stopped with an error: cannot write to standard output: Broken pipe\n");
    ::close(in[0]);
    ::close(out[1]);
}

}  // namespace
}  // namespace kestova::mcp
