#pragma once
// A blocking mutual-exclusion lock whose waiters get it in the order in which they asked for it
// (a ticket lock). Meets BasicLockable, so std::unique_lock and std::scoped_lock work with it.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestova::core {

class FifoMutex {
public:
    FifoMutex() = default;
    FifoMutex(const FifoMutex&) = delete;
    FifoMutex& operator=(const FifoMutex&) = delete;

    void lock();
    void unlock();
    // Callers blocked in lock() right now.
    std::uint64_t waiters();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace kestova::core
