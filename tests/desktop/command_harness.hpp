#pragma once
// The desktop App as the commands see it, built by hand for tests: real Garmin clients against
// the fake Garmin server on loopback, tokens in the Keychain token store over an in-memory
// credential store, a fake clock in virtual time, garmin.db and the roaming folder
// (XDG_CONFIG_HOME) in a temporary folder, and a FakeWindowHost. call() sends one invoke through invoke_handler as the
// bridge does (an unknown name is rejected with "Command <name> not found") and waits for its one answer, which is
// posted to the host's main thread, so the timeline shows it in order with the events.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "db/store.hpp"
#include "desktop/app.hpp"
#include "desktop/invoke_handler.hpp"
#include "desktop/tasks.hpp"
#include "fakes/fake_garmin_server.hpp"
#include "fakes/fake_window_host.hpp"
#include "fakes/memory_credential_store.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop::testing {

// 2025-03-01 06:00 UTC
inline const std::chrono::sys_seconds harness_start =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{6};

struct Answered {
    bool ok = false;
    core::Json value;

    // "ok <JSON>" or "rejected <JSON>"
    std::string text() const { return (ok ? "ok " : "rejected ") + core::to_compact_json(value); }
};

inline std::ostream& operator<<(std::ostream& out, const Answered& answered) { return out << answered.text(); }

class CommandHarness {
public:
    // `task_threads` 1 runs the tasks one after another, in the order spawned.
    explicit CommandHarness(std::size_t task_threads = 32) : tasks(std::make_shared<TaskRunner>(task_threads)) {
        auto built = std::make_unique<App>();
        built->db = std::make_shared<db::Db>(db_path());
        built->token_store = token_store;
        built->di_auth = garmin::DiAuthClient::create({server.base_url(), http, clock}).value();
        built->api = garmin::GarminApi::create({server.api_base_url(), http, clock}).value();
        built->session = std::make_shared<garmin::Session>(clock);
        built->host = host;
        built->tasks = tasks;
        built->clock = clock;
        built->endpoints = Endpoints{
            .sso_sign_in_url = server.base_url() + "/portal/sso/en-US/sign-in?clientId=GarminConnect&service=" +
                               "https://connect.garmin.com/app",
            .connect_web_host = "connect.garmin.com",
            .di_auth_base_url = server.base_url(),
            .connect_api_base_url = server.api_base_url(),
            .allow_loopback_http = true,
        };
        built->executable = dir / "kestova";
        // The deleter says when the App is gone entirely, its reference to the runner too.
        auto destroyed = std::make_shared<std::promise<void>>();
        app_destroyed_ = destroyed->get_future();
        app = AppHandle(built.release(), [destroyed](const App* done) {
            delete done;
            destroyed->set_value();
        });
    }

    CommandHarness(const CommandHarness&) = delete;
    CommandHarness& operator=(const CommandHarness&) = delete;

    ~CommandHarness() {
        // A task thread may hold the App a moment longer than the answer. The App goes first,
        // wherever its last holder is, so that the runner's last reference is this one and its
        // threads are joined here, never from themselves.
        app.reset();
        EXPECT_EQ(app_destroyed_.wait_for(std::chrono::seconds{60}), std::future_status::ready)
            << "a task still holds the App";
        tasks.reset();
    }

    std::filesystem::path db_path() const { return dir / "app.morvane.desktop" / "garmin.db"; }

    // Sends the invoke; the answer arrives later.
    std::future<Answered> call_async(std::string command, core::Json args = core::Json::object()) {
        auto promise = std::make_shared<std::promise<Answered>>();
        auto answered = promise->get_future();
        // As the bridge does: both kinds of answer queued for the main thread as the page's text.
        auto deliver = [host = host, promise](bool ok, std::string text) {
            Answered answer{ok, core::Json::parse(text)};
            host->record("answer " + answer.text());
            host->post([promise, answer = std::move(answer)] { promise->set_value(answer); });
        };
        Invoke invoke{
            command, std::move(args),
            Responder([deliver](bool ok, core::Json value) { deliver(ok, core::to_compact_json(value)); }, deliver)};
        if (!invoke_handler(app, invoke)) {
            EXPECT_FALSE(invoke.responder.answered()) << "an unknown command must leave the invoke alone";
            invoke.responder.reject(core::Json(fmt::format("Command {} not found", command)));
        }
        return answered;
    }

    // Sends the invoke and waits for its answer.
    Answered call(std::string command, core::Json args = core::Json::object()) {
        auto answered = call_async(std::move(command), std::move(args));
        if (answered.wait_for(std::chrono::seconds{60}) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            return {};
        }
        return answered.get();
    }

    // Signs in as the sign-in window would, with a fresh ticket each time.
    garmin::Tokens sign_in() {
        const auto guard = app->session->lock();
        auto tokens = app->di_auth->exchange_service_ticket(fmt::format("ST-{}-harness-cas", ++tickets_)).value();
        token_store->save(tokens).value();
        return tokens;
    }

    // The event names the host saw, in order.
    std::vector<std::string> event_names() {
        host->drain();
        std::vector<std::string> names;
        for (const auto& event : host->events())
            names.push_back(event.name);
        return names;
    }

    ::kestova::testing::TempDir dir;
    // Claude Desktop's folder is looked for under here, never in the user's own.
    ::kestova::testing::ScopedEnv config_home{"XDG_CONFIG_HOME", (dir / "config").string()};
    fakes::FakeGarminServer server;
    std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>(harness_start);
    garmin::HttpConfig http{std::chrono::milliseconds{5000}, true};
    std::shared_ptr<fakes::MemoryCredentialStore> credentials = std::make_shared<fakes::MemoryCredentialStore>();
    std::shared_ptr<garmin::KeychainTokenStore> token_store = std::make_shared<garmin::KeychainTokenStore>(credentials);
    std::shared_ptr<fakes::FakeWindowHost> host = std::make_shared<fakes::FakeWindowHost>();
    std::shared_ptr<TaskRunner> tasks;
    AppHandle app;

private:
    std::future<void> app_destroyed_;
    int tickets_ = 0;
};

}  // namespace kestova::desktop::testing
