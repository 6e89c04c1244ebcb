/*
 * Runs posted work and emitted events one at a time on a single worker thread that stands in for
 * the main thread. Both go through the same locked deque, which is what keeps their order.
 * Destruction sets a stop flag, and the worker leaves only once the deque is empty.
 */
#include "desktop/headless_host.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kestova::desktop {

struct HeadlessHost::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    // Declared last: the thread enters run() at once and uses the members above, which must
    // already be constructed.
    std::jthread thread{[this] { run(); }};

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return stopping || !work.empty(); });
            if (work.empty()) return;  // stopping, and everything has run
            auto next = std::move(work.front());
            work.pop_front();
            // The item runs without the lock, so it may itself post or emit; holding the mutex
            // here would deadlock in push().
            lock.unlock();
            next();
            // Destroys the closure and what it captured while the lock is still released, since a
            // captured object's destructor may queue more work.
            next = nullptr;
            lock.lock();
        }
    }

    void push(std::function<void()> item) {
        {
            std::scoped_lock lock(mutex);
            work.push_back(std::move(item));
        }
        ready.notify_one();
    }
};

HeadlessHost::HeadlessHost(EventHandler on_event) : on_event_(std::move(on_event)), queue_(std::make_unique<Queue>()) {}

HeadlessHost::~HeadlessHost() {
    {
        std::scoped_lock lock(queue_->mutex);
        queue_->stopping = true;
    }
    queue_->ready.notify_one();
    queue_->thread.join();
}

void HeadlessHost::emit(std::string_view event, const core::Json& payload) noexcept {
    try {
        // The name and payload are copied into the closure because it runs after the caller's
        // arguments may be gone.
        queue_->push([this, name = std::string(event), payload] {
            if (on_event_) on_event_(name, payload);
        });
    } catch (...) {
        // An event that cannot be queued is lost; emitting never fails.
    }
}

void HeadlessHost::post(std::function<void()> work) { queue_->push(std::move(work)); }

// Queues a marker and waits for it; first in, first out order means all earlier work is done by
// then. Calling it from queued work would block forever, as the marker could never be reached.
void HeadlessHost::drain() {
    std::promise<void> done;
    auto finished = done.get_future();
    post([&done] { done.set_value(); });
    finished.wait();
}

std::expected<void, std::string> HeadlessHost::open_external_window(ExternalWindowSpec) {
    return std::unexpected(std::string("there is no display to open a window on"));
}

std::expected<void, std::string> HeadlessHost::clear_browsing_data(std::string_view) {
    return std::unexpected(std::string("there is no window"));
}

}  // namespace kestova::desktop
