#include "desktop/login_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "desktop/command_harness.hpp"
#include "garmin/harness.hpp"

namespace kestova::desktop {
namespace {

using core::Json;
using garmin::testing::LogCapture;
using testing::CommandHarness;
using Op = fakes::MemoryCredentialStore::Operation;

constexpr const char* landing = "https://connect.garmin.com/app?ticket=ST-0424242-secretpart-cas";

// Waits until the host has seen an event named `name`; its payload.
std::optional<Json> wait_for_event(CommandHarness& h, std::string_view name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{30};
    while (std::chrono::steady_clock::now() < deadline) {
        h.host->drain();
        for (const auto& event : h.host->events()) {
            if (event.name == name) return event.payload;
        }
        std::this_thread::yield();
    }
    return std::nullopt;
}

bool mentions(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

struct LoginWindow : ::testing::Test {
    CommandHarness h;
    LogCapture log;
};

TEST_F(LoginWindow, StartLoginOpensOneWindowOnTheSignInPage) {
    EXPECT_EQ(h.call("start_login").text(), "ok null");
    const auto spec = h.host->spec("garmin-login");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->title, "Sign in to Garmin");
    EXPECT_EQ(spec->width, 480);
    EXPECT_EQ(spec->height, 720);
    EXPECT_EQ(spec->url, h.app->endpoints.sso_sign_in_url);

    EXPECT_EQ(h.call("start_login").text(), "ok null");
    EXPECT_EQ(h.host->windows_opened(), 1);
    EXPECT_EQ(h.host->focus_requests("garmin-login"), 1);
    EXPECT_TRUE(h.event_names().empty());
}

TEST_F(LoginWindow, AWindowThatCannotOpenRejects) {
    h.host->fail_open("no display");
    EXPECT_EQ(h.call("start_login").text(),
              R"(rejected {"kind":"Http","message":"Network error: could not open the login window: no display"})");
}

TEST_F(LoginWindow, TheTicketLandingSignsInAndNoTicketIsLeftAnywhere) {
    // A profile cached from an earlier session, which the sign-in must forget.
    h.sign_in();
    ASSERT_TRUE(h.call("get_profile").ok);
    ASSERT_TRUE(h.call("start_login").ok);

    EXPECT_EQ(h.host->navigate("garmin-login", h.app->endpoints.sso_sign_in_url), true);
    EXPECT_EQ(h.host->navigate("garmin-login", landing), false);
    const auto done = wait_for_event(h, "login://done");
    ASSERT_TRUE(done);
    EXPECT_EQ(core::to_compact_json(*done),
              fmt::format(R"({{"client_id":"{}","expires_at":"2025-03-01T07:00:00Z"}})", garmin::CLIENT_IDS[0]));

    const auto exchanges = h.server.requests("/di-oauth2-service");
    EXPECT_NE(exchanges.back().body.find("service_ticket=ST-0424242-secretpart-cas"), std::string::npos);
    EXPECT_FALSE(h.host->spec("garmin-login")) << "finish_login closed the window";
    EXPECT_EQ(h.event_names(), std::vector<std::string>{"login://done"})
        << "a window closed by the sign-in is no cancellation";
    EXPECT_EQ(h.call("auth_status").value["signed_in"], true);
    EXPECT_TRUE(h.call("get_profile").ok);
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 2u) << "the cached profile was reset";

    const auto lines = log.lines();
    EXPECT_TRUE(mentions(lines,
                         "kestova_lib::auth info: login window navigation: http://127.0.0.1/portal/sso/en-US/"
                         "sign-in?clientId=*&service=*"));
    EXPECT_TRUE(mentions(lines,
                         "kestova_lib::auth info: login window navigation: "
                         "https://connect.garmin.com/app?ticket=ST-***"));
    EXPECT_TRUE(mentions(
        lines, fmt::format("kestova_lib::auth info: login: tokens stored for client {}", garmin::CLIENT_IDS[0])));
    EXPECT_FALSE(mentions(lines, "secretpart"));
    for (const auto& entry : h.host->timeline())
        EXPECT_EQ(entry.find("secretpart"), std::string::npos) << entry;
}

TEST(LoginWindowState, OneWindowCompletesOnceWhateverLandsAfterTheFirstTicket) {
    CommandHarness h(1);  // tasks in spawn order: the last one below runs after any completion
    LoginWindowState state;
    EXPECT_FALSE(on_login_navigation(h.app, state, landing));
    EXPECT_EQ(state.value, LoginWindowState::Value::TicketCaptured);
    EXPECT_FALSE(on_login_navigation(h.app, state, landing));
    EXPECT_FALSE(on_login_navigation(h.app, state, "https://connect.garmin.com/app/modern?ticket=ST-2"));
    EXPECT_TRUE(on_login_navigation(h.app, state, "https://connect.garmin.com/apps?ticket=ST-3"));
    on_login_window_destroyed(h.app, state);
    EXPECT_EQ(state.value, LoginWindowState::Value::Closed);
    EXPECT_FALSE(on_login_navigation(h.app, state, landing)) << "closed: cancelled, nothing started";

    std::promise<void> ran;
    h.tasks->spawn([&] { ran.set_value(); });
    ran.get_future().wait();
    EXPECT_EQ(h.server.token_requests(), 1);
    EXPECT_EQ(h.event_names(), std::vector<std::string>{"login://done"}) << "no cancellation once a ticket was taken";
}

TEST_F(LoginWindow, ClosingTheWindowBeforeATicketCancelsOnce) {
    ASSERT_TRUE(h.call("start_login").ok);
    EXPECT_EQ(h.host->navigate("garmin-login", "https://connect.garmin.com/app?ticket=st-1"), true);
    h.host->user_close("garmin-login");
    EXPECT_EQ(h.event_names(), std::vector<std::string>{"login://cancelled"});
    EXPECT_EQ(h.host->events().front().payload, nullptr);
    // A new sign-in gets a new window and a new state.
    ASSERT_TRUE(h.call("start_login").ok);
    EXPECT_EQ(h.host->windows_opened(), 2);
}

TEST_F(LoginWindow, AFailedSaveReportsKeychainAndFreesTheSession) {
    h.credentials->fail(Op::Write, "access", "the keyring is locked");
    LoginWindowState state;
    EXPECT_FALSE(on_login_navigation(h.app, state, landing));
    const auto failed = wait_for_event(h, "login://failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(core::to_compact_json(*failed),
              R"({"kind":"Keychain","message":"Keychain error: the keyring is locked"})");
    EXPECT_TRUE(mentions(log.lines(), "kestova_lib::auth warning: login failed: Keychain"));
    // refresh_token takes the session's refresh lock: it answers only when the lock is free.
    EXPECT_EQ(h.call("refresh_token").value["kind"], "NotSignedIn");
}

TEST_F(LoginWindow, EveryClientIdRefusedIsAGarminFailure) {
    h.server.set_accepted_client_ids({});
    finish_login(h.app, "ST-1");
    const auto failed = wait_for_event(h, "login://failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ((*failed)["kind"], "Garmin");
    for (const auto id : garmin::CLIENT_IDS)
        EXPECT_NE((*failed)["message"].get<std::string>().find(id), std::string::npos) << id;
    EXPECT_EQ(h.call("auth_status").value["signed_in"], false);
}

TEST_F(LoginWindow, WithoutItsClientsTheSignInIsNotSetUp) {
    auto bare = std::make_shared<App>(*h.app);
    bare->di_auth = nullptr;
    finish_login(bare, "ST-1");
    const auto failed = wait_for_event(h, "login://failed");
    ASSERT_TRUE(failed);
    EXPECT_EQ(core::to_compact_json(*failed), R"({"kind":"Http","message":"Network error: login is not set up"})");
    EXPECT_TRUE(mentions(log.lines(), "kestova_lib::auth warning: login failed: Http"));
}

}  // namespace
}  // namespace kestova::desktop
