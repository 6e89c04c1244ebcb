#pragma once
// The desktop's task threads. Spawned commands, the sign-in completion and the blocking work they
// wait for run here, never on the main thread. A task that waits (on the network, for a sync to
// end) keeps its thread, so the runner starts another thread whenever none is idle, up to a
// bound; beyond it tasks queue. Idle threads are reused.

#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace kestova::desktop {

class TaskRunner {
public:
    explicit TaskRunner(std::size_t max_threads = 32);
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    // Waits for the running tasks; queued ones are dropped unrun. (The desktop process ends
    // without destroying it, so that exit never waits for a task on the network.)
    ~TaskRunner();

    // Runs `task` on a task thread. An exception escaping it is logged and goes no further.
    void spawn(std::function<void()> task);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A blocking task's outcome: its value, or the text of the failure that ended it (an exception),
// which the commands report in their "... task failed: {}" texts.
template <class T>
using TaskOutcome = std::expected<T, std::string>;

// Runs `work()` on the calling thread, catching what it throws.
template <class Work>
auto run_guarded(Work&& work) -> TaskOutcome<std::invoke_result_t<Work>> {
    using T = std::invoke_result_t<Work>;
    try {
        if constexpr (std::is_void_v<T>) {
            work();
            return {};
        } else {
            return work();
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("the task panicked"));
    }
}

}  // namespace kestova::desktop
