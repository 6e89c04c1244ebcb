#pragma once
// The standard streams of a long-running process that writes a log to standard output.

namespace kestova::platform {

// Opens /dev/null on each of standard input, output and error that is closed, so that no file
// the process opens later becomes one of them; and ignores SIGPIPE, so that a standard output
// whose reader has gone fails its writes instead of ending the process.
void guard_standard_streams();

}  // namespace kestova::platform
