/*
 * Runs a session's token handling and signed-in GET requests against a fake server and an
 * in-memory credential store, then checks the result, the stored tokens, the number of requests
 * and how often expiry was reported. Most tests sign in through the harness, change the stored
 * expiry, revoke tokens or plant a fault, and then make the call under test. Each test gets its
 * own harness, but within a test its request log and counters keep growing, so some tests clear
 * the log or compare with a count taken just before the call.
 */
#include "garmin/session.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "garmin/harness.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;
using fakes::Fault;
using testing::Harness;
using Op = fakes::MemoryCredentialStore::Operation;

// The fault applies to paths under the prefix; a count of 1 spends it on the first attempt, while
// the test of a second 401 passes -1 so that the repeated request fails too.
Fault status_fault(int status, int times, std::string prefix = "/userprofile-service") {
    return Fault::status_of(status, std::move(prefix), times);
}

struct SessionTest : ::testing::Test {
    Harness h;
    // Built from h, so it must stay declared after it: members are initialised in declaration
    // order.
    std::string profile_url = h.api->build_url({"userprofile-service", "socialProfile"}).value();

    // Signing in first gives tokens the server has issued; only the stored expiry is then changed,
    // so a refresh follows from the local clock check and not from a refusal by the server.
    Tokens stored_with_expiry(core::Timestamp expires_at) {
        Tokens tokens = h.sign_in();
        tokens.expires_at = expires_at;
        EXPECT_TRUE(h.store.save(tokens));
        return tokens;
    }
    Result<std::optional<core::Json>> get_profile() {
        return h.session.get_json(*h.api, profile_url, h.store, *h.di, h.notify);
    }
};

TEST_F(SessionTest, RefreshesOnlyWhenFewerThan300SecondsRemain) {
    struct Case {
        milliseconds left;
        bool refreshes;
    };
    // Exactly 300 s left is still enough, while 299.9 s is not, so the remainder must not be
    // rounded up to whole seconds. The last case has been expired for 10 s.
    for (const Case c : {Case{seconds{301}, false}, Case{seconds{300}, false}, Case{milliseconds{299'900}, true},
                         Case{-seconds{10}, true}}) {
        const Tokens tokens = stored_with_expiry(h.now() + c.left);
        // Sign-in makes a token request of its own and the loop reuses one harness, so only the
        // difference counts.
        const int before = h.server.token_requests();
        const auto valid = h.session.valid_tokens(h.store, *h.di, RefreshMode::if_expiring(), h.now(), h.notify);
        ASSERT_TRUE(valid) << valid.error().message();
        EXPECT_EQ(h.server.token_requests() - before, c.refreshes ? 1 : 0) << c.left.count();
        EXPECT_EQ(valid->access_token != tokens.access_token, c.refreshes);
        EXPECT_EQ(h.store.load().value(), *valid);  // a refresh is saved
    }
}

TEST_F(SessionTest, AlwaysRefreshesAndSaves) {
    const Tokens tokens = h.sign_in();
    const auto valid = h.session.valid_tokens(h.store, *h.di, RefreshMode::always(), h.now(), h.notify);
    ASSERT_TRUE(valid);
    EXPECT_NE(valid->access_token, tokens.access_token);
    EXPECT_EQ(valid->client_id, tokens.client_id);
    EXPECT_EQ(h.store.load().value(), *valid);
    // The prefix is 24 characters long; the fields after it are not compared.
    EXPECT_EQ(h.server.requests("/di-oauth2-service").back().body.substr(0, 24), "grant_type=refresh_token");
}

TEST_F(SessionTest, NoTokensIsNotSignedInWithoutAnyRequest) {
    EXPECT_EQ(get_profile().error(), AppError::not_signed_in());
    EXPECT_TRUE(h.server.requests().empty());
    EXPECT_EQ(h.expired, 0);
}

TEST_F(SessionTest, A401IsRepeatedOnceWithRefreshedTokens) {
    h.sign_in();
    // The fault is spent on the first attempt, so the repeat with new tokens gets through.
    h.server.add_fault(status_fault(401, 1));
    const auto profile = get_profile();
    ASSERT_TRUE(profile) << profile.error().message();
    EXPECT_EQ((**profile)["displayName"], "fake-runner");
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 2u);
    EXPECT_EQ(h.server.token_requests(), 2);  // sign-in and one refresh
    EXPECT_EQ(h.expired, 0);
}

TEST_F(SessionTest, ASecond401EndsTheSession) {
    h.sign_in();
    h.server.add_fault(status_fault(401, -1));
    EXPECT_EQ(get_profile().error(), AppError::not_signed_in());
    EXPECT_EQ(h.expired, 1);
    EXPECT_EQ(h.credentials->size(), 0u);
    EXPECT_EQ(h.store.load().value(), std::nullopt);
}

TEST_F(SessionTest, RejectedRefreshEndsTheSessionAndStaysEnded) {
    // Ten seconds is under the 300 s margin, so the refresh comes before the profile request and
    // its 400 is what the caller sees.
    stored_with_expiry(h.now() + seconds{10});
    h.server.revoke_refresh_tokens();
    const auto result = get_profile();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), AppError::Kind::Garmin);
    EXPECT_EQ(result.error().status(), 400);
    EXPECT_EQ(h.expired, 1);
    EXPECT_EQ(h.credentials->size(), 0u);
    // With the log emptied, the check below shows that the second call ended before any request.
    h.server.clear_requests();
    EXPECT_EQ(get_profile().error(), AppError::not_signed_in());
    EXPECT_TRUE(h.server.requests().empty());
}

TEST_F(SessionTest, EndedSessionStaysEndedWhenClearingFailsUntilANewSignIn) {
    stored_with_expiry(h.now() + seconds{10});
    h.server.revoke_refresh_tokens();
    // With both removals failing, the entries outlive the ended session, so an empty store cannot
    // be what stops the next call.
    h.credentials->fail(Op::Remove, "access", "locked");
    h.credentials->fail(Op::Remove, "default", "locked");
    EXPECT_EQ(get_profile().error().status(), 400);
    EXPECT_EQ(h.expired, 1);
    EXPECT_EQ(get_profile().error(), AppError::not_signed_in());  // tokens still stored, but marked
    EXPECT_EQ(h.expired, 1);
    h.credentials->stop_failing();
    h.sign_in("ST-second");
    EXPECT_TRUE(get_profile());
}

TEST_F(SessionTest, OtherFailuresKeepTheTokens) {
    const Tokens tokens = stored_with_expiry(h.now() + seconds{10});
    // The fault hits the refresh, not the profile request. A 503 does not reject the refresh
    // token, so the session must survive it.
    h.server.add_fault(Fault::status_of(503, "/di-oauth2-service"));
    EXPECT_EQ(get_profile().error().status(), 503);
    EXPECT_EQ(h.store.load().value(), tokens);
    EXPECT_EQ(h.expired, 0);
}

TEST_F(SessionTest, TwoCallersMeetingA401CauseOneRefresh) {
    h.sign_in();
    h.server.revoke_access_tokens();  // both first attempts get 401
    const int before = h.server.token_requests();
    // Sized in advance so that each thread writes its own element and no lock is needed.
    std::vector<Result<std::optional<core::Json>>> results(2);
    {
        // Both threads join at the end of this block, before the results are read.
        std::jthread a([&] { results[0] = get_profile(); });
        std::jthread b([&] { results[1] = get_profile(); });
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error().message();
    }
    // The caller that comes second has to use the tokens the first one saved instead of refreshing
    // again.
    EXPECT_EQ(h.server.token_requests() - before, 1);
}

TEST_F(SessionTest, NewTokensStoredMeanwhileAreNotEnded) {
    h.sign_in();
    h.server.set_keep_old_tokens(true);
    // Two faults cover the first attempt and its repeat; the last call of the test then meets
    // none.
    h.server.add_fault(status_fault(401, 2));
    // While the repeated request is under way, the user signs in again.
    int profile_requests = 0;
    // The path check keeps the requests of the nested sign-in out of the count.
    h.server.on_request([&](const fakes::RecordedRequest& request) {
        if (request.path.starts_with("/userprofile-service") && ++profile_requests == 2) h.sign_in();
    });
    EXPECT_EQ(get_profile().error(), AppError::not_signed_in());
    // The callback refers to a local counter, so it is removed before that goes out of scope.
    h.server.on_request(nullptr);
    EXPECT_EQ(profile_requests, 2);
    EXPECT_EQ(h.expired, 0);
    EXPECT_TRUE(h.store.load().value());
    EXPECT_TRUE(get_profile());
}

}  // namespace
}  // namespace kestova::garmin
