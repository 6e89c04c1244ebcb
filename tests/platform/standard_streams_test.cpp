/*
 * Runs the stream calls against real pipes: short reads and the end of input, a write larger than
 * the pipe, and the error codes of failed calls. Pipe owns both descriptors, and the tests close
 * an end early to produce an end of input or a failure. Where data exceeds the pipe's capacity,
 * read_to_end drains it on a second thread.
 */
#include "platform/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kestova::platform {
namespace {

// Both ends of a pipe, closed when the test is done with them.
struct Pipe {
    // When pipe() fails the ends stay at -1, and the destructor then closes nothing.
    Pipe() { EXPECT_EQ(::pipe(ends.data()), 0); }
    ~Pipe() {
        close_reader();
        close_writer();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int reader() const { return ends[0]; }
    int writer() const { return ends[1]; }
    void close_reader() { close_end(0); }
    void close_writer() { close_end(1); }

private:
    void close_end(int which) {
        if (ends[which] != -1) ::close(ends[which]);
        // Marks the end as closed, so the destructor does not close the same number again after
        // the system may have given it to another file.
        ends[which] = -1;
    }

    std::array<int, 2> ends{-1, -1};
};

// Everything `stream` delivers until its end.
std::string read_to_end(StreamHandle stream) {
    std::string all;
    std::array<char, 4096> buffer{};
    for (;;) {
        auto got = read_some(stream, buffer);
        // An error ends the loop just as the end of input does; the caller notices it only by the
        // missing text.
        if (!got || *got == 0) return all;
        all.append(buffer.data(), *got);
    }
}

// The error of a failed call; none when it worked.
template <class T>
std::error_code error_of(const std::expected<T, std::error_code>& result) {
    // Success becomes an empty error code, which equals none of the expected errors, so a call
    // that wrongly works fails its case too.
    return result ? std::error_code() : result.error();
}

TEST(StandardStreams, AreTheSystemsFirstThreeStreams) {
    EXPECT_EQ(standard_input(), 0);
    EXPECT_EQ(standard_output(), 1);
    EXPECT_EQ(standard_error(), 2);
}

TEST(StandardStreams, ReadGivesAtMostTheBufferThenTheEnd) {
    Pipe pipe;
    ASSERT_TRUE(write_all(pipe.writer(), "abcdef"));
    // With the writer open, the third read would block instead of reporting the end. The six bytes
    // arrive as 4, 2 and 0.
    pipe.close_writer();

    std::array<char, 4> small{};
    auto first = read_some(pipe.reader(), small);
    ASSERT_TRUE(first);
    ASSERT_EQ(*first, 4u);
    EXPECT_EQ(std::string(small.data(), 4), "abcd");
    auto second = read_some(pipe.reader(), small);
    ASSERT_TRUE(second);
    ASSERT_EQ(*second, 2u);
    // Only the first two characters are new; the buffer's other half still holds "cd" from the
    // first read.
    EXPECT_EQ(std::string(small.data(), 2), "ef");
    auto end = read_some(pipe.reader(), small);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
}

TEST(StandardStreams, WriteAllGoesOnPastWhatThePipeHoldsAtOnce) {
    Pipe pipe;
    const int capacity = ::fcntl(pipe.writer(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::string sent;
    // Counting numbers make a lost, repeated or swapped piece visible. A capacity of 65536 bytes,
    // for example, gives at least 327680 bytes to send.
    for (int i = 0; sent.size() < static_cast<std::size_t>(capacity) * 5; ++i)
        sent += std::to_string(i) + ",";

    std::string received;
    // The reader must already be running, because a blocking write would wait forever once the
    // pipe is full.
    std::thread reader([&] { received = read_to_end(pipe.reader()); });
    const auto written = write_all(pipe.writer(), sent);
    // Gives the reader its end of input; joining before this would hang.
    pipe.close_writer();
    reader.join();

    // Checked only after the join, since a failed assertion returns at once, and destroying a
    // joinable thread ends the program.
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(received, sent);
}

TEST(StandardStreams, FailuresAreTheSystemsErrors) {
    ignore_broken_pipe();
    Pipe gone;
    gone.close_reader();
    Pipe closed;
    // The numbers are saved first because closing replaces them with -1. No descriptor may be
    // opened between the closing and the calls below, or it could take over one of these numbers.
    const int closed_reader = closed.reader();
    const int closed_writer = closed.writer();
    closed.close_reader();
    closed.close_writer();
    std::array<char, 8> buffer{};

    struct Case {
        const char* what;
        std::error_code error;
        std::errc expected;
    };
    // The calls run while this table is built, so ignore_broken_pipe() and the closing have to
    // come before it.
    const Case cases[] = {
        // Without the broken pipe ignored, this write would end the test process instead.
        {"write to a pipe without a reader", error_of(write_all(gone.writer(), "answer\n")), std::errc::broken_pipe},
        {"write to a closed stream", error_of(write_all(closed_writer, "answer\n")), std::errc::bad_file_descriptor},
        {"read from a closed stream", error_of(read_some(closed_reader, buffer)), std::errc::bad_file_descriptor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error, std::make_error_code(c.expected)) << c.what << ": " << c.error.message();
    }
}

}  // namespace
}  // namespace kestova::platform
