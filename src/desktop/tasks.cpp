/*
 * Runs queued closures on worker threads that are started on demand and kept until destruction.
 * spawn queues a task, then starts a thread or wakes one; workers take tasks in FIFO order. One
 * mutex guards the queue, idle count, stop flag and worker list.
 */
#include "desktop/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/logging.hpp"

namespace kestova::desktop {

struct TaskRunner::State {
    std::size_t max_threads = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;
    bool stopping = false;
    std::vector<std::jthread> workers;

    void work() {
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            --idle;
            // Must precede queue.front(): the destructor empties the queue when it sets the flag.
            if (stopping) return;
            auto task = std::move(queue.front());
            queue.pop_front();
            // Tasks run unlocked, so they can call spawn themselves.
            lock.unlock();
            if (auto ran = run_guarded(task); !ran) {
                core::logger("kestova_lib::tasks")->error("a task failed: {}", ran.error());
            }
            task = nullptr;  // its captures are released before the thread waits again
            lock.lock();
        }
    }
};

TaskRunner::TaskRunner(std::size_t max_threads) : state_(std::make_unique<State>()) {
    // With a bound of 0 no thread would ever start and queued tasks would never run.
    state_->max_threads = max_threads < 1 ? 1 : max_threads;
}

TaskRunner::~TaskRunner() {
    std::deque<std::function<void()>> dropped;
    std::vector<std::jthread> workers;
    {
        std::scoped_lock lock(state_->mutex);
        state_->stopping = true;
        dropped = std::move(state_->queue);
        // Moved out so that the join happens without the mutex, which workers need to leave their
        // wait.
        workers = std::move(state_->workers);
    }
    state_->wake.notify_all();
    workers.clear();  // joins
}

void TaskRunner::spawn(std::function<void()> task) {
    std::unique_lock lock(state_->mutex);
    if (state_->stopping) return;  // `task` is dropped unrun, after the lock is released
    // With one idle thread, a second spawn before it wakes sees 2 queued against 1 idle and starts
    // another thread.
    state_->queue.push_back(std::move(task));
    // Every queued task needs an idle thread of its own; woken threads leave `idle` only later.
    if (state_->queue.size() > state_->idle && state_->workers.size() < state_->max_threads) {
        // The raw pointer stays valid because the destructor joins the workers before state_ is
        // freed.
        state_->workers.emplace_back([state = state_.get()] { state->work(); });
    } else {
        lock.unlock();
        state_->wake.notify_one();
    }
}

}  // namespace kestova::desktop
