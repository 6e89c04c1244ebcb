/*
 * Checks that a contended FifoMutex is granted in the order threads asked for it, by queueing five
 * threads one at a time behind a held lock.
 */
#include "core/fifo_mutex.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

TEST(FifoMutex, ServesWaitersInArrivalOrder) {
    FifoMutex lock;
    std::vector<int> order;
    std::vector<std::jthread> waiters;
    lock.lock();
    for (std::uint64_t i = 0; i < 5; ++i) {
        waiters.emplace_back([&, i] {
            std::scoped_lock held(lock);
            order.push_back(static_cast<int>(i));  // guarded by `lock` itself
        });
        while (lock.waiters() != i + 1)
            std::this_thread::yield();  // waiter i is queued
    }
    lock.unlock();
    // Destroying a jthread joins it, so `order` is complete before it is read.
    waiters.clear();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(lock.waiters(), 0u);
}

}  // namespace
}  // namespace kestova::core
