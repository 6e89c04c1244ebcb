#include "core/fifo_mutex.hpp"

namespace kestova::core {

void FifoMutex::lock() {
    std::unique_lock guard(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
}

void FifoMutex::unlock() {
    {
        std::scoped_lock guard(mutex_);
        ++serving_;
    }
    // Every waiter checks its own ticket; only the next one proceeds.
    turn_.notify_all();
}

std::uint64_t FifoMutex::waiters() {
    std::scoped_lock guard(mutex_);
    const std::uint64_t queued = next_ticket_ - serving_;  // holder included
    return queued == 0 ? 0 : queued - 1;
}

}  // namespace kestova::core
