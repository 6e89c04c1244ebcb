/*
 * Keeps windows as map entries and sends every window operation through on_main, which queues it
 * behind the events and work already posted and blocks the caller until it has run. The failure
 * switches and the read accessors skip that queue and only take mutex_, so they act on the state
 * of the moment. Window callbacks are run with mutex_ released, because they may call back into
 * the host.
 */
#include "fakes/fake_window_host.hpp"

#include <future>
#include <stdexcept>
#include <utility>

#include "core/json.hpp"

namespace kestova::fakes {

FakeWindowHost::FakeWindowHost()
    : main_([this](std::string_view event, const core::Json& payload) {
          // One lock covers both lists, so a reader never finds an event in the timeline that
          // events() has yet to get.
          std::scoped_lock lock(mutex_);
          timeline_.push_back("event " + std::string(event) + " " + core::to_compact_json(payload));
          events_.push_back({std::string(event), payload});
      }) {}

// Queued work may still touch the records, so it is run to the end while the whole object is
// alive.
FakeWindowHost::~FakeWindowHost() { main_.drain(); }

void FakeWindowHost::emit(std::string_view event, const core::Json& payload) noexcept { main_.emit(event, payload); }

void FakeWindowHost::post(std::function<void()> work) { main_.post(std::move(work)); }

void FakeWindowHost::on_main(const std::function<void()>& work) {
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference is sound only because finished.get() below keeps this frame alive
    // until the work has run; get() also rethrows what the work threw.
    main_.post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

bool FakeWindowHost::has_window(std::string_view label) {
    bool found = false;
    on_main([&] {
        std::scoped_lock lock(mutex_);
        found = windows_.contains(label);
    });
    return found;
}

bool FakeWindowHost::focus_window(std::string_view label) {
    bool found = false;
    on_main([&] {
        std::scoped_lock lock(mutex_);
        found = windows_.contains(label);
        if (found) ++focus_requests_[std::string(label)];
    });
    return found;
}

void FakeWindowHost::close_window(std::string_view label) {
    on_main([&] { destroy(label); });
}

void FakeWindowHost::destroy(std::string_view label) {
    // The callback is moved out and the window erased under the lock, then the callback runs
    // without it. It therefore finds its window already gone, and can reopen the same label. A
    // second close of that label returns early, so on_destroyed runs at most once per opening.
    std::function<void()> on_destroyed;
    {
        std::scoped_lock lock(mutex_);
        auto window = windows_.find(label);
        if (window == windows_.end()) return;
        if (window->second.spec) on_destroyed = std::move(window->second.spec->on_destroyed);
        windows_.erase(window);
    }
    if (on_destroyed) on_destroyed();
}

std::expected<void, std::string> FakeWindowHost::open_external_window(desktop::ExternalWindowSpec spec) {
    std::expected<void, std::string> result;
    on_main([&] {
        std::scoped_lock lock(mutex_);
        // The throw wins over a set failure text, and that over the duplicate check. Only a
        // successful opening raises windows_opened_.
        if (throw_on_open_) throw std::runtime_error("the window system went away");
        if (open_failure_) {
            result = std::unexpected(*open_failure_);
        } else if (windows_.contains(spec.label)) {
            result = std::unexpected("a window labelled " + spec.label + " already exists");
        } else {
            ++windows_opened_;
            const std::string label = spec.label;
            windows_[label].spec = std::move(spec);
        }
    });
    return result;
}

std::expected<void, std::string> FakeWindowHost::clear_browsing_data(std::string_view label) {
    std::expected<void, std::string> result;
    on_main([&] {
        std::scoped_lock lock(mutex_);
        // A missing window is reported ahead of the injected failure, the reverse of
        // open_external_window: with fail_clear("x") set, an unknown label still gives "no window
        // ...".
        if (!windows_.contains(label)) {
            result = std::unexpected("no window " + std::string(label));
        } else if (clear_failure_) {
            result = std::unexpected(*clear_failure_);
        } else {
            ++clears_[std::string(label)];
        }
    });
    return result;
}

void FakeWindowHost::add_window(std::string label) {
    on_main([&] {
        std::scoped_lock lock(mutex_);
        // Indexing creates the entry with an empty spec, so navigate() and spec() give none for it
        // and closing it calls nothing. An existing window with this label is left as it is.
        windows_[std::move(label)];
    });
}

void FakeWindowHost::fail_open(std::optional<std::string> text) {
    std::scoped_lock lock(mutex_);
    open_failure_ = std::move(text);
}

void FakeWindowHost::throw_on_open(bool enabled) {
    std::scoped_lock lock(mutex_);
    throw_on_open_ = enabled;
}

void FakeWindowHost::fail_clear(std::optional<std::string> text) {
    std::scoped_lock lock(mutex_);
    clear_failure_ = std::move(text);
}

std::optional<bool> FakeWindowHost::navigate(std::string_view label, const std::string& url) {
    std::optional<bool> verdict;
    on_main([&] {
        // Copied so that the policy can run unlocked and stays valid even if its own window is
        // closed during the call.
        std::function<bool(std::string_view)> policy;
        {
            std::scoped_lock lock(mutex_);
            auto window = windows_.find(label);
            if (window == windows_.end() || !window->second.spec || !window->second.spec->on_navigation) return;
            policy = window->second.spec->on_navigation;
        }
        verdict = policy(url);
    });
    return verdict;
}

void FakeWindowHost::user_close(std::string_view label) {
    on_main([&] { destroy(label); });
}

std::optional<desktop::ExternalWindowSpec> FakeWindowHost::spec(std::string_view label) const {
    std::scoped_lock lock(mutex_);
    auto window = windows_.find(label);
    if (window == windows_.end() || !window->second.spec) return std::nullopt;
    desktop::ExternalWindowSpec copy = *window->second.spec;
    copy.on_navigation = nullptr;
    copy.on_destroyed = nullptr;
    return copy;
}

int FakeWindowHost::windows_opened() const {
    std::scoped_lock lock(mutex_);
    return windows_opened_;
}

int FakeWindowHost::focus_requests(std::string_view label) const {
    std::scoped_lock lock(mutex_);
    // Counts are kept apart from the windows, so they outlive a close and add up over reopenings
    // of the same label.
    auto found = focus_requests_.find(label);
    return found == focus_requests_.end() ? 0 : found->second;
}

int FakeWindowHost::clears(std::string_view label) const {
    std::scoped_lock lock(mutex_);
    auto found = clears_.find(label);
    return found == clears_.end() ? 0 : found->second;
}

void FakeWindowHost::record(std::string entry) {
    // The lambda is mutable so that the entry can be moved, not copied, into the timeline.
    main_.post([this, entry = std::move(entry)]() mutable {
        std::scoped_lock lock(mutex_);
        timeline_.push_back(std::move(entry));
    });
}

std::vector<std::string> FakeWindowHost::timeline() const {
    // Entries still queued on the main thread are absent; call drain() first to see everything
    // posted so far.
    std::scoped_lock lock(mutex_);
    return timeline_;
}

std::vector<RecordedEvent> FakeWindowHost::events() const {
    std::scoped_lock lock(mutex_);
    return events_;
}

void FakeWindowHost::drain() { main_.drain(); }

}  // namespace kestova::fakes
