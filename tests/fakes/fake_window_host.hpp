#pragma once
// A desktop::Host whose windows exist only as records, for unit tests. Events and posted work
// run in order on a main thread of its own (a HeadlessHost inside), and so do the window
// operations and the window callbacks, as in the app. A test drives a window as the user would:
// a navigation of its page, closing it; and it can make opening a window or clearing the
// website data fail.
//
// The timeline holds, in the order the page would see them, "event <name> <payload JSON>" for
// every event and whatever the test records through post() (such as the answers of invokes).

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/headless_host.hpp"
#include "desktop/host.hpp"
#include "fakes/recording_event_sink.hpp"

namespace kestova::fakes {

class FakeWindowHost final : public desktop::Host {
public:
    FakeWindowHost();
    ~FakeWindowHost() override;

    void emit(std::string_view event, const core::Json& payload) noexcept override;
    void post(std::function<void()> work) override;
    bool has_window(std::string_view label) override;
    bool focus_window(std::string_view label) override;
    void close_window(std::string_view label) override;
    std::expected<void, std::string> open_external_window(desktop::ExternalWindowSpec spec) override;
    std::expected<void, std::string> clear_browsing_data(std::string_view label) override;

    // A window the app opened itself (such as "main"): no page callbacks.
    void add_window(std::string label);
    // From now on open_external_window / clear_browsing_data fail with `text`; none: they work.
    void fail_open(std::optional<std::string> text);
    void fail_clear(std::optional<std::string> text);
    // From now on open_external_window throws, as a broken window layer might.
    void throw_on_open(bool enabled);

    // The page of window `label` navigates to `url`: the window's verdict (true lets it
    // proceed), none when there is no such window or it has no navigation policy.
    std::optional<bool> navigate(std::string_view label, const std::string& url);
    // The user closes the window.
    void user_close(std::string_view label);

    // What an external window was opened with, callbacks left out; none when it is not open.
    std::optional<desktop::ExternalWindowSpec> spec(std::string_view label) const;
    int windows_opened() const;
    int focus_requests(std::string_view label) const;
    int clears(std::string_view label) const;

    void record(std::string entry);  // appends on the main thread, in order with the events
    std::vector<std::string> timeline() const;
    std::vector<RecordedEvent> events() const;
    void drain();  // waits until everything posted so far has run

private:
    struct Window {
        std::optional<desktop::ExternalWindowSpec> spec;
    };
    // Runs `work` on the main thread and waits for it; what it throws is thrown here.
    void on_main(const std::function<void()>& work);
    void destroy(std::string_view label);

    mutable std::mutex mutex_;
    std::map<std::string, Window, std::less<>> windows_;
    std::map<std::string, int, std::less<>> clears_;
    std::map<std::string, int, std::less<>> focus_requests_;
    std::optional<std::string> open_failure_;
    std::optional<std::string> clear_failure_;
    bool throw_on_open_ = false;
    int windows_opened_ = 0;
    std::vector<std::string> timeline_;
    std::vector<RecordedEvent> events_;
    desktop::HeadlessHost main_;  // last: its thread ends before the records go
};

}  // namespace kestova::fakes
