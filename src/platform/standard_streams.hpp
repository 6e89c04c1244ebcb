#pragma once
// The standard streams: reading and writing them (or any stream handle of the same kind, such as
// a pipe's end in a test), and keeping them safe to use in a process that outlives its reader.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>
#include <system_error>

namespace kestova::platform {

// A stream as the system numbers it.
using StreamHandle = int;

StreamHandle standard_input();
StreamHandle standard_output();
StreamHandle standard_error();

// Reads what is there, at most `into.size()` bytes, waiting until at least one byte or the end
// has come. Zero bytes means the end. An interrupted read is tried again.
std::expected<std::size_t, std::error_code> read_some(StreamHandle stream, std::span<char> into);

// Writes all of `bytes`, however many writes it takes. An interrupted write is tried again.
std::expected<void, std::error_code> write_all(StreamHandle stream, std::string_view bytes);

// A write to a stream whose reader has gone fails (with a broken pipe) instead of ending the
// process.
void ignore_broken_pipe();

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the process opens later becomes one of them; and ignores a broken pipe, so that a standard output
// whose reader has gone fails its writes instead of ending the process.
void guard_standard_streams();

}  // namespace kestova::platform
