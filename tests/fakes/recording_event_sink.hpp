#pragma once
// An EventSink for tests: keeps every event with its payload, in the order emitted, and can run
// a hook on each (to look at other state at the moment of the event).

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sync/events.hpp"

namespace kestova::fakes {

struct RecordedEvent {
    std::string name;
    core::Json payload;
};

class RecordingEventSink final : public sync::EventSink {
public:
    void emit(std::string_view event, const core::Json& payload) noexcept override {
        std::function<void(const RecordedEvent&)> hook;
        RecordedEvent recorded{std::string(event), payload};
        {
            std::scoped_lock lock(mutex_);
            events_.push_back(recorded);
            hook = hook_;
        }
        if (hook) {
            hook(recorded);
        }
    }

    void on_event(std::function<void(const RecordedEvent&)> hook) {
        std::scoped_lock lock(mutex_);
        hook_ = std::move(hook);
    }

    std::vector<RecordedEvent> events() const {
        std::scoped_lock lock(mutex_);
        return events_;
    }

    // The event names in order.
    std::vector<std::string> names() const {
        std::scoped_lock lock(mutex_);
        std::vector<std::string> out;
        for (const auto& event : events_) {
            out.push_back(event.name);
        }
        return out;
    }

    void clear() {
        std::scoped_lock lock(mutex_);
        events_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<RecordedEvent> events_;
    std::function<void(const RecordedEvent&)> hook_;
};

}  // namespace kestova::fakes
