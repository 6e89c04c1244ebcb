#include "mcp/stdio.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "mcp/server.hpp"
#include "mcp/session.hpp"
#include "mcp/stdio_transport.hpp"
#include "platform/process.hpp"
#include "platform/standard_streams.hpp"

namespace kestova::mcp {
namespace {

constexpr std::string_view prefix = "zuvaza VOV: ";

// One line on standard error; there is nowhere left to report a failure to write it.
int report(int error_fd, std::string_view what, std::string_view description) {
    const std::string line = std::string(prefix) + std::string(what) + std::string(description) + "\n";
    platform::write_all(error_fd, line);
    return 1;
}

}  // namespace

int serve_mcp_stdio(int input_fd, int output_fd, int error_fd) {
    const McpServer server = mcp_tool_router(std::nullopt);
    std::optional<LineWriter> writer;
    try {
        writer.emplace(output_fd);
    } catch (const std::system_error& error) {
        return report(error_fd, "cannot start the async runtime: ", error.what());
    }
    LineReader reader(input_fd, max_message_bytes);
    Session session(server);

    for (;;) {
        const bool opening = session.phase() == Session::Phase::Opening;
        auto event = reader.next();
        if (auto* line = std::get_if<LineReader::Line>(&event)) {
            if (auto answer = session.handle_line(line->text)) writer->write(std::move(*answer));
        } else if (auto* too_long = std::get_if<LineReader::TooLong>(&event)) {
            writer->write(session.handle_too_long(too_long->bytes));
        } else if (auto* failed = std::get_if<LineReader::Failed>(&event)) {
            writer->flush();
            return report(error_fd, opening ? "failed to start: " : "stopped with an error: ", failed->description);
        } else {
            break;
        }

        if (session.phase() == Session::Phase::Failed) {
            writer->flush();
            return report(error_fd, "failed to start: ", session.failure());
        }
        if (opening && session.phase() == Session::Phase::Serving) {
            // The opening is done only once its answer is out.
            if (auto failure = writer->flush()) return report(error_fd, "failed to start: ", *failure);
        } else if (auto failure = writer->failure()) {
            return report(error_fd, opening ? "failed to start: " : "stopped with an error: ", *failure);
        }
    }

    if (session.phase() == Session::Phase::Opening) {
        writer->flush();
        return report(error_fd, "failed to start: ", "connection closed: initialize request");
    }
    if (auto failure = writer->flush()) return report(error_fd, "stopped with an error: ", *failure);
    return 0;
}

int run_mcp_stdio() {
    // A client that closes its end must not kill the process in the middle of an answer.
    platform::ignore_broken_pipe();
    // Answers of a few hundred KiB come and go with every call: keep the freed memory for the
    // next one instead of returning it to the system and faulting it in again.
    platform::keep_freed_memory(std::size_t{32} * 1024 * 1024, std::size_t{64} * 1024 * 1024);
    return serve_mcp_stdio(platform::standard_input(), platform::standard_output(), platform::standard_error());
}

}  // namespace kestova::mcp
