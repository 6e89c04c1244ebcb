#pragma once
// Threads whose stack size and name the caller chooses (std::thread sets neither).

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace kestova::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` (reserved, not committed up front)
// and the system name `name` (cut to what the system keeps), and waits until it has ended. The
// error is the system's text when the thread cannot be created; `body` has not run then.
std::expected<void, std::string> run_on_new_thread(const std::string& name, std::size_t stack_bytes,
                                                   std::function<void()> body);

}  // namespace kestova::platform
