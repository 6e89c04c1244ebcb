/*
 * Runs a callable on a pthread with a chosen stack size and name, and joins the thread before
 * returning. The pthread calls used here return their error code instead of setting errno, so each
 * code is turned into text directly.
 */
#include "platform/thread.hpp"

#include <pthread.h>

#include <system_error>

namespace kestova::platform {
namespace {

// Lives on the caller's stack and is passed to the thread by address. It stays valid because
// run_on_new_thread does not return before the join.
struct Start {
    std::string name;
    std::function<void()> body;
};

void* thread_main(void* argument) {
    auto* start = static_cast<Start*>(argument);
    // The system keeps 15 bytes of a thread name.
    ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
    start->body();
    return nullptr;
}

std::string system_text(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

std::expected<void, std::string> run_on_new_thread(const std::string& name, std::size_t stack_bytes,
                                                   std::function<void()> body) {
    Start start{name, std::move(body)};
    pthread_attr_t attributes;
    if (const int code = ::pthread_attr_init(&attributes); code != 0) return std::unexpected(system_text(code));
    // A size below the system's minimum is refused here; the code then skips the creation and is
    // reported after the attributes are destroyed.
    int code = ::pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    if (code == 0) code = ::pthread_create(&thread, &attributes, thread_main, &start);
    ::pthread_attr_destroy(&attributes);
    if (code != 0) return std::unexpected(system_text(code));
    // Without this join the thread could still be using `start` after it has gone.
    if (const int joined = ::pthread_join(thread, nullptr); joined != 0) return std::unexpected(system_text(joined));
    return {};
}

}  // namespace kestova::platform
