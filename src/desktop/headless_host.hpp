#pragma once
// HeadlessHost: the Host without a display, for tests and kestova-ipc. post() runs work in order
// on a main thread of its own; events are queued the same way and handed to the event handler
// there, so answers and events keep their order. There are no windows: a command that needs one
// takes its no-window path.

#include <functional>
#include <memory>
#include <string_view>

#include "desktop/host.hpp"

namespace kestova::desktop {

class HeadlessHost final : public Host {
public:
    using EventHandler = std::function<void(std::string_view event, const core::Json& payload)>;

    explicit HeadlessHost(EventHandler on_event = {});
    // Runs what is queued, then ends its main thread.
    ~HeadlessHost() override;

    void emit(std::string_view event, const core::Json& payload) noexcept override;
    void post(std::function<void()> work) override;
    // Waits until everything posted before the call has run.
    void drain();

    bool has_window(std::string_view) override { return false; }
    bool focus_window(std::string_view) override { return false; }
    void close_window(std::string_view) override {}
    std::expected<void, std::string> open_external_window(ExternalWindowSpec spec) override;
    std::expected<void, std::string> clear_browsing_data(std::string_view label) override;

private:
    struct Queue;
    EventHandler on_event_;
    std::unique_ptr<Queue> queue_;
};

}  // namespace kestova::desktop
