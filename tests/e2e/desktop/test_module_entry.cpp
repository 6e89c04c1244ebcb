// The entry point of the test build's desktop module (build/test-app/), never part of a release:
// the same start-up as the release module, with the Garmin endpoints taken from the environment
// (tests/support/test_endpoints.hpp) and an automation hook that the whole-program tests drive
// through environment variables:
//   KESTOVA_TEST_SCRIPT     a file of JavaScript run as the body of an async function in main's page
//                           once it has loaded; its result goes to standard error as one line
//                           "automation result: <json>" (or "automation error: <text>"). It runs in
//                           the first process only, not again after a restart.
//   KESTOVA_TEST_PROBES     URLs, one per line, each opened in an external window "probe-<n>"
//                           once main has loaded; every navigation of those views is written as
//                           "automation probe-<n> navigation: <uri>" and allowed, unless the URI
//                           contains KESTOVA_TEST_PROBE_REFUSE.
//   KESTOVA_TEST_STEPS      a folder where the test puts scripts 1.js, 2.js, ... one after another
//                           (each whole, by a rename); each runs as KESTOVA_TEST_SCRIPT does, in
//                           order, its result written as "automation step <n> result: <json>" (or
//                           "automation step <n> error: <text>"). After a restart the numbering goes
//                           on where it stopped.
//   KESTOVA_TEST_UPDATES    when set, the update service is a fake: check emits the event
//                           "test://checking" {"n":n} before it answers {"rid":n,...}, n counting the checks.
//   KESTOVA_TEST_UPDATE_ENDPOINT, KESTOVA_TEST_UPDATE_PUBKEY
//                           the real updater with this manifest URL (plain http to loopback allowed)
//                           and this minisign public key (the key file's text), in place of the
//                           build's own settings.
//   KESTOVA_TEST_HURRY      a whole number N > 1: every wait of the application (request spacing,
//                           retry delays, the scheduler's sleeps) lasts 1/N of its length; the time
//                           read stays the machine's, so what is due stays due at the real time.
//   KESTOVA_TEST_HOST_CALLS when set, after the script's result a task thread calls the host's
//                           window operations (has_window, focus_window, clear_browsing_data,
//                           close_window) and writes "automation host <call>: <outcome>" for
//                           each; then main's page is asked for localStorage "kept".
// Lines written by the hook start with "automation", so tests can tell them from the log.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "core/clock.hpp"
#include "desktop/module_entry.hpp"
#include "desktop/start.hpp"
#include "desktop/update/updater_service.hpp"
#include "desktop/update_service.hpp"
#include "kestova/version.hpp"
#include "support/test_endpoints.hpp"

namespace {

using kestova::desktop::shell::GtkHost;

void say(const std::string& line) {
    std::fprintf(stderr, "automation %s\n", line.c_str());
    std::fflush(stderr);
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The events of check() reach the page before its answer: both go through the host's one queue.
class EmittingUpdates final : public kestova::desktop::UpdateService {
public:
    explicit EmittingUpdates(std::atomic<GtkHost*>* host) : host_(host) {}
    std::expected<kestova::core::Json, std::string> check() override {
        const std::int64_t n = ++checks_;
        if (GtkHost* host = host_->load()) host->emit("test://checking", kestova::core::Json{{"n", n}});
        return kestova::core::Json{{"rid", n}, {"version", "9.9.9"}, {"currentVersion", kestova::version}};
    }
    std::expected<kestova::core::Json, std::string> download(std::int64_t) override { return nullptr; }
    std::expected<kestova::core::Json, std::string> install(std::int64_t) override { return nullptr; }
    std::expected<kestova::core::Json, std::string> close(std::int64_t) override { return nullptr; }

private:
    std::atomic<GtkHost*>* host_;
    std::atomic<std::int64_t> checks_ = 0;
};

std::atomic<GtkHost*> loaded_host = nullptr;

void open_probes(GtkHost& host) {
    std::istringstream urls(env("KESTOVA_TEST_PROBES"));
    const std::string refuse = env("KESTOVA_TEST_PROBE_REFUSE");
    std::string url;
    int n = 0;
    while (std::getline(urls, url)) {
        if (url.empty()) continue;
        const std::string label = "probe-" + std::to_string(++n);
        kestova::desktop::ExternalWindowSpec spec;
        spec.label = label;
        spec.title = label;
        spec.width = 400;
        spec.height = 300;
        spec.url = url;
        spec.on_navigation = [label, refuse](std::string_view uri) {
            say(label + " navigation: " + std::string(uri));
            return refuse.empty() || std::string_view(uri).find(refuse) == std::string_view::npos;
        };
        spec.on_destroyed = [label] { say(label + " closed"); };
        if (auto opened = host.open_external_window(std::move(spec)); !opened) {
            say(label + " failed: " + opened.error());
        }
    }
}

std::string outcome(const std::expected<void, std::string>& result) { return result ? "ok" : result.error(); }

// The host's window operations as a command's task would call them, off the main thread.
void call_host_from_a_task(GtkHost& host) {
    std::thread([&host] {
        say(std::string("host has_window main: ") + (host.has_window("main") ? "true" : "false"));
        say(std::string("host has_window probe-1: ") + (host.has_window("probe-1") ? "true" : "false"));
        say(std::string("host has_window none: ") + (host.has_window("none") ? "true" : "false"));
        say(std::string("host focus_window probe-1: ") + (host.focus_window("probe-1") ? "true" : "false"));
        say(std::string("host focus_window none: ") + (host.focus_window("none") ? "true" : "false"));
        say("host clear_browsing_data main: " + outcome(host.clear_browsing_data("main")));
        say("host clear_browsing_data none: " + outcome(host.clear_browsing_data("none")));
        host.close_window("probe-1");
        say("host close_window probe-1: asked");
        host.post([&host] {
            host.evaluate_in_main("return localStorage.getItem('kept');",
                                  [](std::expected<std::string, std::string> kept) {
                                      say("host kept after clearing: " + (kept ? *kept : kept.error()));
                                  });
        });
    }).detach();
}

// Gives the script `window.__KESTOVA__.invoke(cmd, args)`: requests of its own over the bridge,
// whose answers it takes out of the page's answer function; the page's own requests go on as before.
// The page defines window.__KESTOVA__ when its bridge module first runs, which a loaded signal
// under load can precede; the script waits for it (up to 20 s) rather than fail on a race.
constexpr std::string_view invoke_prelude = R"js(
for (const until = Date.now() + 20000; !window.__KESTOVA__ && Date.now() < until;)
    await new Promise((resolve) => setTimeout(resolve, 10));
if (!window.__KESTOVA__) throw new Error("the page never defined window.__KESTOVA__");
if (!window.__KESTOVA__.invoke) {
    const k = window.__KESTOVA__;
    const waiting = new Map();
    let next = 1000000000;
    const pageAnswer = k.answer;
    k.answer = (id, ok, value) => {
        const w = waiting.get(id);
        if (!w) return pageAnswer(id, ok, value);
        waiting.delete(id);
        if (ok) w.resolve(value); else w.reject(value);
    };
    k.invoke = (cmd, args = {}) => new Promise((resolve, reject) => {
        const id = next++;
        waiting.set(id, {resolve, reject});
        window.webkit.messageHandlers.kestova.postMessage(JSON.stringify({id, cmd, args}));
    });
}
)js";

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs step `n` once its file is there, then waits for the next one.
void run_steps_from(GtkHost& host, const std::filesystem::path& folder, int n) {
    std::thread([&host, folder, n] {
        const auto file = folder / (std::to_string(n) + ".js");
        while (!std::filesystem::exists(file))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string body = read_whole(file);
        host.post([&host, folder, n, body = std::move(body)]() mutable {
            host.evaluate_in_main(
                std::string(invoke_prelude) + body, [&host, folder, n](std::expected<std::string, std::string> result) {
                    // A restart from here on starts with the step after this one.
                    ::setenv("KESTOVA_TEST_STEPS_DONE", std::to_string(n).c_str(), 1);
                    say("step " + std::to_string(n) + (result ? " result: " + *result : " error: " + result.error()));
                    run_steps_from(host, folder, n + 1);
                });
        });
    }).detach();
}

void automate(GtkHost& host) {
    loaded_host = &host;
    open_probes(host);
    if (const std::string steps = env("KESTOVA_TEST_STEPS"); !steps.empty()) {
        const std::string done = env("KESTOVA_TEST_STEPS_DONE");
        run_steps_from(host, steps, done.empty() ? 1 : std::stoi(done) + 1);
    }
    const std::string script_path = env("KESTOVA_TEST_SCRIPT");
    if (script_path.empty() || !env("KESTOVA_TEST_RESTARTED").empty()) return;
    // A restart execs this program again with this environment; the script must not run twice.
    ::setenv("KESTOVA_TEST_RESTARTED", "1", 1);
    std::ifstream in(script_path);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    host.evaluate_in_main(std::string(invoke_prelude) + body, [&host](std::expected<std::string, std::string> result) {
        say(result ? "result: " + *result : "error: " + result.error());
        if (!env("KESTOVA_TEST_HOST_CALLS").empty()) call_host_from_a_task(host);
    });
}

// The machine's clock whose waits are `factor` times shorter.
class HurriedClock final : public kestova::core::Clock {
public:
    explicit HurriedClock(int factor) : factor_(factor) {}
    std::chrono::system_clock::time_point utc_now() const override { return real_->utc_now(); }
    std::chrono::year_month_day local_date() const override { return real_->local_date(); }
    std::chrono::local_seconds local_now() const override { return real_->local_now(); }
    Milliseconds monotonic_now() const override { return real_->monotonic_now(); }
    std::chrono::nanoseconds monotonic_now_precise() const override { return real_->monotonic_now_precise(); }
    bool sleep_for(Milliseconds duration, std::stop_token stop) const override {
        return real_->sleep_for(duration / factor_, std::move(stop));
    }

private:
    std::shared_ptr<const kestova::core::Clock> real_ = kestova::core::system_clock();
    int factor_;
};

std::shared_ptr<const kestova::core::Clock> clock_from_environment() {
    const std::string hurry = env("KESTOVA_TEST_HURRY");
    const int factor = hurry.empty() ? 1 : std::stoi(hurry);
    if (factor <= 1) return kestova::core::system_clock();
    return std::make_shared<HurriedClock>(factor);
}

int run_test_build(const char* executable) {
    std::shared_ptr<kestova::desktop::UpdateService> updates = kestova::desktop::unavailable_update_service();
    if (!env("KESTOVA_TEST_UPDATES").empty()) updates = std::make_shared<EmittingUpdates>(&loaded_host);
    if (const std::string endpoint = env("KESTOVA_TEST_UPDATE_ENDPOINT"); !endpoint.empty()) {
        auto config = kestova::desktop::update::default_updater_config();
        config.endpoint = endpoint;
        config.public_key = env("KESTOVA_TEST_UPDATE_PUBKEY");
        config.executable = executable;
        config.manifest_http.allow_loopback_http = true;
        config.download_http.allow_loopback_http = true;
        updates = kestova::desktop::update::updater_service(std::move(config));
    }
    kestova::desktop::run(kestova::desktop::StartOptions{
        .endpoints = kestova::testing::endpoints_from_environment(),
        .executable = executable,
        .updates = std::move(updates),
        .automation = automate,
        .clock = clock_from_environment(),
    });
}

const KestovaDesktopModule module{kestova_desktop_abi, kestova::version, run_test_build};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KestovaDesktopModule* kestova_desktop_module() {
    return &module;
}
