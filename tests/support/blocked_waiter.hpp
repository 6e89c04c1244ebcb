#pragma once
// A waiter on a thread of its own that the test sees blocked before it acts. A wake-up that is
// never sent then fails the test, instead of passing because the signal came before the wait.
//
// Blocked means: the thread sleeps in a condition variable's futex wait (FUTEX_WAIT_BITSET, which
// glibc's condition variables use and its mutexes do not), as /proc/self/task/<tid>/syscall shows.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace kestova::testing {

// True when thread `tid` of this process is blocked in a condition variable's wait.
inline bool in_condition_wait(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string address;
    std::string operation;
    if (!(file >> number >> address >> operation) || number != SYS_futex) {
        return false;
    }
    const long op = std::stol(operation, nullptr, 16);
    return (op & FUTEX_CMD_MASK) == FUTEX_WAIT_BITSET;
}

template <typename R>
class BlockedWaiter {
public:
    // Runs `wait` on a new thread and returns once that thread is blocked in a condition wait, or
    // once `wait` has returned without blocking (30 s at most). `wait` must hold what it uses by value: a waiter
    // that is never woken is left behind, still waiting, when the test ends.
    template <typename F>
    explicit BlockedWaiter(F wait) : shared_(std::make_shared<Shared>()), result_(shared_->promise.get_future()) {
        thread_ = std::thread([shared = shared_, wait = std::move(wait)]() mutable {
            shared->tid.store(gettid());
            if constexpr (std::is_void_v<R>) {
                wait();
                shared->promise.set_value();
            } else {
                shared->promise.set_value(wait());
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{30};
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t tid = shared_->tid.load();
            if (result_.wait_for(std::chrono::seconds{0}) == std::future_status::ready) {
                return;
            }
            if (tid != 0 && in_condition_wait(tid)) {
                blocked_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds{50});
        }
    }

    BlockedWaiter(const BlockedWaiter&) = delete;
    BlockedWaiter& operator=(const BlockedWaiter&) = delete;

    ~BlockedWaiter() {
        if (result_.wait_for(std::chrono::seconds{0}) == std::future_status::ready) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }

    // True when the thread was seen blocked before `wait` returned.
    bool blocked() const { return blocked_; }

    // True when `wait` has returned or returns within `bound`.
    bool returns_within(std::chrono::milliseconds bound) {
        return result_.wait_for(bound) == std::future_status::ready;
    }

    // What `wait` returned; call after returns_within() said true.
    R result() const { return result_.get(); }

private:
    struct Shared {
        std::atomic<pid_t> tid{0};
        std::promise<R> promise;
    };

    std::shared_ptr<Shared> shared_;
    std::shared_future<R> result_;
    std::thread thread_;
    bool blocked_ = false;
};

template <typename F>
BlockedWaiter(F) -> BlockedWaiter<std::invoke_result_t<F>>;

}  // namespace kestova::testing
