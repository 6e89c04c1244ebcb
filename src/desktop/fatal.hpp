#pragma once
// Fatal errors of the desktop application: a broken invariant or a failed start-up step ends the
// whole process at once, on whichever thread it happens. A report of the thread's name, the source
// position and the message goes to standard error, then the process ends without unwinding: no
// destructor runs, no other thread is waited for, nothing more is logged.

#include <source_location>
#include <string_view>

namespace kestova::desktop {

// The exit status of a fatal error (the "internal software error" of sysexits).
inline constexpr int fatal_exit_status = 70;

// Names the calling thread in fatal reports; threads that never call it are "<unnamed>".
void set_fatal_thread_name(std::string_view name);

// Writes the one line "kestova: fatal error in thread '<name>' at <file>:<line>:<column>: <message>"
// to standard error and ends the process with fatal_exit_status.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace kestova::desktop
