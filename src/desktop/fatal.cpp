/*
 * Reports an unrecoverable error with the calling thread's name and ends the process.
 */
#include "desktop/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestova::desktop {
namespace {

// One copy per thread, so naming and reading need no lock.
thread_local std::string thread_name;

}  // namespace

void set_fatal_thread_name(std::string_view name) { thread_name = name; }

void fatal(std::string_view message, std::source_location where) {
    // The two branches yield a temporary string, which the const reference keeps alive until the
    // end of the function.
    const std::string& name = thread_name.empty() ? std::string("<unnamed>") : thread_name;
    // The message need not be null-terminated, so its length is passed as the precision.
    std::fprintf(stderr, "kestova: fatal error in thread '%s' at %s:%u:%u: %.*s\n", name.c_str(), where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
                 static_cast<int>(message.size()), message.data());
    // _Exit need not flush stdio buffers, so the report is pushed out first.
    std::fflush(stderr);
    // _Exit: no atexit handlers, no static destructors, no waiting for other threads.
    std::_Exit(fatal_exit_status);
}

}  // namespace kestova::desktop
