/*
 * Runs the account commands through a CommandHarness, which joins a fake server, credential store,
 * clock and host, and compares each answer either as a whole text ("ok ..." or "rejected ...") or
 * by JSON field. A typical test signs in, changes the stored tokens or plants a fault, calls a
 * command, and then checks both the answer and the events emitted. The server's request log shows
 * whether a command used the network or answered from what was already held. Where a session ends,
 * the order of event and answer is checked on the host's timeline.
 */
#include "desktop/account_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "desktop/command_harness.hpp"

namespace kestova::desktop {
namespace {

using namespace std::chrono;
using core::Json;
using fakes::Fault;
using testing::CommandHarness;
using Op = fakes::MemoryCredentialStore::Operation;

// The session ended before the command answered: auth://expired, then the rejection.
void expect_expired_then_rejected(CommandHarness& h) {
    // Draining first lets queued deliveries reach the timeline before it is copied.
    h.host->drain();
    const auto timeline = h.host->timeline();
    // Exactly two entries: a repeated event would fail here. The assertion also guards the
    // indexing below, but it leaves only this helper, not the calling test.
    ASSERT_EQ(timeline.size(), 2u);
    EXPECT_EQ(timeline[0], "event auth://expired null");
    EXPECT_TRUE(timeline[1].starts_with("answer rejected")) << timeline[1];
    EXPECT_EQ(h.call("auth_status").value["signed_in"], false);
}

struct AccountCommands : ::testing::Test {
    CommandHarness h;

    // Tokens stored with this expiry, as a sign-in long ago would have left them.
    void store_expiring_at(core::Timestamp expires_at) {
        // A real sign-in fills every other field, so only the expiry differs from a working
        // session and client_id stays the one the test expects.
        garmin::Tokens tokens = h.sign_in();
        tokens.expires_at = expires_at;
        ASSERT_TRUE(h.token_store->save(tokens));
    }
};

TEST_F(AccountCommands, AuthStatusReadsOnlyTheStore) {
    EXPECT_EQ(h.call("auth_status").text(), R"(ok {"signed_in":false,"expires_at":null,"client_id":null})");

    struct Case {
        core::Timestamp expires_at;
        const char* text;
    };
    // The harness clock starts at 06:00, so this expiry is already an hour in the past.
    const auto hour_ago = sys_days{year{2025} / 3 / 1} + hours{5};
    // The fraction grows only as far as needed: none for whole seconds, three digits for 120 ms,
    // six for 123456 us.
    const Case cases[] = {
        {hour_ago, "2025-03-01T05:00:00Z"},
        {hour_ago + milliseconds{120}, "2025-03-01T05:00:00.120Z"},
        {hour_ago + microseconds{123'456}, "2025-03-01T05:00:00.123456Z"},
    };
    for (const auto& c : cases) {
        store_expiring_at(c.expires_at);
        // Requests made by the sign-in are dropped, so the check below counts only those of
        // auth_status.
        h.server.clear_requests();
        EXPECT_EQ(h.call("auth_status").text(),
                  fmt::format(R"(ok {{"signed_in":true,"expires_at":"{}","client_id":"{}"}})", c.text,
                              garmin::CLIENT_IDS[0]));
        EXPECT_TRUE(h.server.requests().empty()) << "an expired token is not refreshed";
    }
}

TEST_F(AccountCommands, AuthStatusRejectsWithTheStoresError) {
    // Both entries fail with the same text, so the expected answer does not depend on which one is
    // read first.
    h.credentials->fail(Op::Read, "access", "no Secret Service is running");
    h.credentials->fail(Op::Read, "default", "no Secret Service is running");
    EXPECT_EQ(h.call("auth_status").text(),
              R"(rejected {"kind":"Keychain","message":"Keychain error: no Secret Service is running"})");
}

TEST_F(AccountCommands, RefreshTokenRenewsAndAuthStatusAgrees) {
    const garmin::Tokens before = h.sign_in();
    // Moving the clock ties the new expiry to the refresh: 06:00 plus 10 minutes plus one hour
    // gives 07:10.
    h.clock->advance(minutes{10});
    const auto refreshed = h.call("refresh_token");
    ASSERT_TRUE(refreshed.ok) << refreshed;
    EXPECT_EQ(refreshed.value["signed_in"], true);
    EXPECT_EQ(refreshed.value["client_id"], before.client_id);
    EXPECT_EQ(refreshed.value["expires_at"], "2025-03-01T07:10:00Z");  // an hour from the refresh
    EXPECT_EQ(h.call("auth_status").value, refreshed.value);
    EXPECT_TRUE(h.event_names().empty());
}

TEST_F(AccountCommands, RefreshTokenWhileSignedOutIsNotSignedIn) {
    EXPECT_EQ(h.call("refresh_token").text(), R"(rejected {"kind":"NotSignedIn","message":"Not signed in"})");
    EXPECT_TRUE(h.server.requests().empty());
    EXPECT_TRUE(h.event_names().empty());
}

TEST_F(AccountCommands, ARefusedRefreshEndsTheSessionOnceBeforeTheRejection) {
    for (const int status : {400, 401}) {
        SCOPED_TRACE(status);
        // Each status needs its own harness, because the first refusal ends the session and the
        // timeline must hold just one event and one answer.
        CommandHarness run;
        run.sign_in();
        run.server.add_fault(Fault::answer(status, R"({"error":"invalid_grant"})", "/di-oauth2-service"));
        const auto refused = run.call("refresh_token");
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value["kind"], "Garmin");
        expect_expired_then_rejected(run);
        // The tokens are gone by now, so a second refresh is rejected as NotSignedIn and adds no
        // further expired event.
        EXPECT_EQ(run.call("refresh_token").value["kind"], "NotSignedIn");
        EXPECT_EQ(run.event_names().size(), 1u);
    }
}

TEST_F(AccountCommands, AnotherRefreshFailureKeepsTheSession) {
    h.sign_in();
    // Unlike 400 and 401, a 503 says nothing about the tokens, so they stay stored and no event is
    // sent.
    h.server.add_fault(Fault::status_of(503, "/di-oauth2-service"));
    const auto failed = h.call("refresh_token");
    EXPECT_EQ(failed.value["kind"], "Garmin");
    EXPECT_TRUE(h.event_names().empty());
    EXPECT_EQ(h.call("auth_status").value["signed_in"], true);
}

TEST_F(AccountCommands, GetProfileFetchesOnceThenAnswersFromTheCache) {
    h.sign_in();
    h.server.set_social_profile({{"displayName", "jane.r"}, {"profileId", 81234567}});
    EXPECT_EQ(h.call("get_profile").text(), R"(ok {"display_name":"jane.r","full_name":null})");
    EXPECT_EQ(h.call("get_profile").text(), R"(ok {"display_name":"jane.r","full_name":null})");
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 1u);
}

TEST_F(AccountCommands, GetProfileFailures) {
    EXPECT_EQ(h.call("get_profile").text(), R"(rejected {"kind":"NotSignedIn","message":"Not signed in"})");
    h.sign_in();
    h.server.set_raw("/userprofile-service/socialProfile", 200, R"({"fullName":"no display name"})");
    EXPECT_EQ(h.call("get_profile").text(),
              R"(rejected {"kind":"Http","message":"Network error: profile response was malformed"})");
    // This fault wins over the raw answer set above. The new message also shows that the earlier
    // failure was not cached.
    h.server.add_fault(Fault::of_kind(Fault::Kind::EmptyBody, "/userprofile-service"));
    EXPECT_EQ(h.call("get_profile").text(),
              R"(rejected {"kind":"Http","message":"Network error: response was empty"})");
    EXPECT_TRUE(h.event_names().empty());
}

TEST_F(AccountCommands, ASessionThatEndsDuringTheFetchEmitsExpiredFirst) {
    h.sign_in();
    // Both kinds are revoked: with a live refresh token the session could be renewed instead of
    // ending.
    h.server.revoke_access_tokens();
    h.server.revoke_refresh_tokens();
    const auto ended = h.call("get_profile");
    EXPECT_FALSE(ended.ok);
    EXPECT_EQ(ended.value["kind"], "Garmin");
    expect_expired_then_rejected(h);
}

TEST_F(AccountCommands, ASignOutDuringTheFetchCancelsItAndANewSignInFetchesAfresh) {
    h.sign_in();
    std::future<testing::Answered> signed_out;
    h.server.on_request([&](const fakes::RecordedRequest& request) {
        // The future becomes valid on the first profile request and stays so, which limits the
        // hook to one sign-out.
        if (request.path == "/userprofile-service/socialProfile" && !signed_out.valid()) {
            signed_out = h.call_async("sign_out", {{"deleteData", false}});
            signed_out.wait();  // the cache is reset before the profile arrives
        }
    });
    EXPECT_EQ(h.call("get_profile").text(), R"(rejected {"kind":"Cancelled","message":"Cancelled"})");
    // The hook holds references to locals of this test, so it is removed once its work is done.
    h.server.on_request(nullptr);
    h.sign_in();
    EXPECT_TRUE(h.call("get_profile").ok);
    // The cancelled fetch reached the server too, hence two requests: its result was not kept for
    // the new session.
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 2u);
}

}  // namespace
}  // namespace kestova::desktop
