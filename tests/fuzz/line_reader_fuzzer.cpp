// Any byte stream through the line reader (with a small limit, so that too-long lines are
// common) and every line through the message reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "mcp/jsonrpc.hpp"
#include "mcp/stdio_transport.hpp"

using namespace kestova::mcp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz", 0);
    if (fd < 0) std::abort();
    if (size && ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    ::lseek(fd, 0, SEEK_SET);

    constexpr std::size_t limit = 64;
    LineReader reader(fd, limit);
    std::size_t seen = 0;
    for (;;) {
        auto event = reader.next();
        if (auto* line = std::get_if<LineReader::Line>(&event)) {
            if (line->text.size() > limit || line->text.find('\n') != std::string::npos) std::abort();
            seen += line->text.size();
            read_message(line->text);
        } else if (auto* too_long = std::get_if<LineReader::TooLong>(&event)) {
            if (too_long->bytes <= limit) std::abort();
            seen += too_long->bytes;
        } else {
            break;
        }
    }
    if (seen > size) std::abort();
    ::close(fd);
    return 0;
}
