#include "garmin/garmin_api.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "garmin/harness.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;
using fakes::Fault;
using testing::Harness;
using testing::LogCapture;

Fault on(std::string prefix, int status, int times) { return Fault::status_of(status, std::move(prefix), times); }

TEST(BuildUrl, EncodesSegmentsAndQueryAndKeepsTheOrigin) {
    auto api = GarminApi::create().value();
    struct Case {
        std::vector<std::string> segments;
        std::vector<QueryPair> query;
        std::optional<std::string> url;  // none: "invalid API path"
    };
    // The same character is encoded by place: a space is %20 in a path and "+" in a query.
    // Segments that are empty, "." or ".." are refused because they would change the path, while
    // "%2e%2E" is plain text and has its percent signs encoded. The "@" may stay, since the slash
    // before it has already ended the host.
    const std::vector<Case> cases = {
        {{"a", "b"}, {}, "https://connectapi.garmin.com/a/b"},
        {{"a"}, {{"x", "1"}, {"y", "2"}}, "https://connectapi.garmin.com/a?x=1&y=2"},
        {{"a/b c", "d"}, {{"q", "a b&c=d/é"}}, "https://connectapi.garmin.com/a%2Fb%20c/d?q=a+b%26c%3Dd%2F%C3%A9"},
        {{"%2e%2E", "?#\\\"<>`{}"}, {}, "https://connectapi.garmin.com/%252e%252E/%3F%23%5C%22%3C%3E%60%7B%7D"},
        {{"Jörg"}, {}, "https://connectapi.garmin.com/J%C3%B6rg"},
        {{"@evil.example.com:443"}, {}, "https://connectapi.garmin.com/@evil.example.com:443"},
        {{"a", ".."}, {}, std::nullopt},
        {{"."}, {}, std::nullopt},
        {{"a", ""}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = api->build_url(c.segments, c.query);
        if (c.url) {
            EXPECT_EQ(url.value(), *c.url);
        } else {
            EXPECT_EQ(url.error(), AppError::http("invalid API path"));
        }
    }
    GarminApiConfig config;
    // create accepts a base address with a user part; it is build_url that refuses it, so that the
    // address keeps the expected origin.
    config.base_url = "https://user@connectapi.garmin.com/";
    auto with_user = GarminApi::create(config).value();
    EXPECT_EQ(with_user->build_url({"a"}).error(), AppError::http("invalid API path"));
}

TEST(ReadApiResponse, MapsStatusAndBody) {
    struct Case {
        std::uint16_t status;
        std::string body;
        // An empty optional inside a successful result means "no content", which is different from
        // an error.
        Result<std::optional<Json>> expected;
    };
    // A blank body counts as no content, even when the blank is a Unicode space, and a 204 ignores
    // its body. A second value after the first, as in "[1] [2]", is malformed. Error statuses take
    // their text from the status and not from the body, and 599, which has no standard phrase,
    // falls back to "request failed".
    const std::vector<Case> cases = {
        {200, " \n\t\r\n ", std::optional<Json>{}},
        {200, "\xE2\x80\x83", std::optional<Json>{}},  // em space
        {204, R"({"a":1})", std::optional<Json>{}},
        {200, "[]", std::optional<Json>{Json::array()}},
        {201, R"( {"b":2,"a":1} )", std::optional<Json>{Json{{"b", 2}, {"a", 1}}}},
        {200, "{\"a\":", core::fail(AppError::http("response was malformed"))},
        {200, "[1] [2]", core::fail(AppError::http("response was malformed"))},
        {429, "[]", core::fail(AppError::rate_limited())},
        {404, "[]", core::fail(AppError::garmin(404, "Not Found"))},
        {500, "", core::fail(AppError::garmin(500, "Internal Server Error"))},
        {599, "", core::fail(AppError::garmin(599, "request failed"))},
        {302, "", core::fail(AppError::garmin(302, "Found"))},
    };
    for (const auto& c : cases) {
        const auto result = read_api_response(c.status, c.body);
        EXPECT_EQ(result, c.expected) << c.status << " " << c.body;
    }
}

struct ApiTest : ::testing::Test {
    Harness h;
    // Uses h.api, so it has to be declared after h: members are initialized in declaration order.
    std::string url = h.api->build_url({"activity-service", "activity", "123", "splits"}).value();

    // Signing in comes first because requests need stored tokens, and clearing comes last so that
    // setup does not show up in the request counts.
    void SetUp() override {
        h.sign_in();
        h.server.add_activity(Json{{"activityId", 123}, {"startTimeLocal", "2025-02-28 07:00:00"}});
        h.server.clear_requests();
    }
    // The outer value() is for the store's result, the inner one for the optional tokens. It reads
    // the store on each call, so it returns whatever is stored at that moment.
    Tokens tokens() { return h.store.load().value().value(); }
};

TEST_F(ApiTest, RequestStartsAreSpaced) {
    ASSERT_EQ(h.api->get(url, tokens()).value().status, 200);
    ASSERT_EQ(h.api->get(url, tokens()).value().status, 200);
    EXPECT_EQ(h.clock->slept(), milliseconds{300});
    h.clock->advance(seconds{1});
    ASSERT_EQ(h.api->get(url, tokens()).value().status, 200);
    EXPECT_EQ(h.clock->slept(), milliseconds{300});  // a second later: no wait

    // Concurrent callers leave one spacing after the other.
    std::vector<std::jthread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] { (void)h.api->get(url, tokens()); });
    callers.clear();
    EXPECT_EQ(h.clock->slept(), milliseconds{300 + 4 * 300});  // the first waits for the previous start
}

TEST_F(ApiTest, RetriesAfter2And8And30Seconds) {
    struct Case {
        int status;
        int failures;
        Result<std::uint16_t> final_status;
        milliseconds waited;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {503, 3, 200, seconds{40}, 4}, {429, 4, 429, seconds{40}, 4}, {599, 4, 599, seconds{40}, 4},
        {404, 1, 404, seconds{0}, 1},  {500, 1, 200, seconds{2}, 2},
    };
    for (const auto& c : cases) {
        h.clock->advance(seconds{1});
        const auto slept_before = h.clock->slept();
        h.server.clear_requests();
        h.server.add_fault(on("/activity-service", c.status, c.failures));
        const auto response = h.api->get(url, tokens());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.final_status.value()) << c.status;
        EXPECT_EQ(h.clock->slept() - slept_before, c.waited) << c.status;  // the delays cover the spacing
        EXPECT_EQ(h.server.requests().size(), c.requests) << c.status;
        h.server.clear_faults();
    }
    h.server.add_fault(on("/activity-service", 429, 4));
    EXPECT_EQ(h.session.get_json(*h.api, url, h.store, *h.di, h.notify).error(), AppError::rate_limited());
}

TEST_F(ApiTest, TransportFailureIsNetworkAndNotRepeated) {
    Harness slow;
    auto api =
        GarminApi::create({slow.server.api_base_url(), testing::loopback_http(milliseconds{200}), slow.clock}).value();
    slow.server.add_fault(Fault::slow(milliseconds{1500}));
    const auto response = api->get(slow.server.api_base_url() + "x", tokens());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), AppError::Kind::Network);
    EXPECT_EQ(slow.server.requests().size(), 1u);
}

TEST_F(ApiTest, DebugLineShowsOnlyTheFirstSegmentAndStatus) {
    // Created after the fixture has signed in, so the sign-in's own lines are not captured and
    // exactly one line is expected.
    LogCapture log;
    // Neither the activity id nor the query may appear in the line, since both can say something
    // about the user.
    ASSERT_TRUE(h.api->get(url + "?secret=1", tokens()));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "kestova_lib::garmin_api debug: garmin GET activity-service -> 200");
}

TEST_F(ApiTest, SendsBearerAndAcceptOnly) {
    ASSERT_TRUE(h.api->get(url, tokens()));
    const auto request = h.server.requests().at(0);
    EXPECT_EQ(request.header("authorization"), "Bearer " + tokens().access_token);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_FALSE(request.header("user-agent"));
    Tokens bad = tokens();
    // A line break in the token would start a second header. The client refuses before sending, so
    // the count below stays at one.
    bad.access_token += "\r\nX-Injected: 1";
    const auto refused = h.api->get(url, bad);
    EXPECT_EQ(refused.error().kind(), AppError::Kind::Network);
    EXPECT_EQ(h.server.requests().size(), 1u);
}

TEST_F(ApiTest, SyncOperationsAskForTheirAddresses) {
    const auto ctx = h.context();
    const Date day = std::chrono::year{2025} / 2 / 3;
    ASSERT_TRUE(h.api->activity_list(ctx, 50, 50));
    ASSERT_TRUE(h.api->activity_splits(ctx, "123"));
    ASSERT_TRUE(h.api->resting_heart_rates(ctx, std::chrono::year{2025} / 1 / 7, day));
    ASSERT_TRUE(h.api->daily_summary(ctx, day));
    ASSERT_TRUE(h.api->daily_sleep(ctx, day));
    ASSERT_TRUE(h.api->daily_hrv(ctx, day));
    std::vector<std::string> targets;
    for (const auto& request : h.server.requests())
        targets.push_back(request.raw_target);
    EXPECT_EQ(targets,
              (std::vector<std::string>{
                  "/activitylist-service/activities/search/activities?start=50&limit=50",
                  "/activity-service/activity/123/splits",
                  "/userprofile-service/socialProfile",
                  "/userstats-service/wellness/daily/fake-runner?fromDate=2025-01-07&untilDate=2025-02-03&metricId=60",
                  "/usersummary-service/usersummary/daily/fake-runner?calendarDate=2025-02-03",
                  "/wellness-service/wellness/dailySleepData/fake-runner?date=2025-02-03&nonSleepBufferMinutes=60",
                  "/hrv-service/hrv/2025-02-03",
              }));
    EXPECT_EQ(h.api->daily_hrv(ctx, day).value(), std::nullopt);  // 204: no HRV that day
}

TEST_F(ApiTest, SocialProfileIsReadStrictly) {
    struct Case {
        std::string body;
        std::optional<SocialProfile> profile;  // none: malformed
    };
    // An object may omit the optional fields or add unknown ones, but a repeated key is refused.
    // An array is read by position and needs all three entries, so ["n",null] fails. The id must
    // be a whole number within signed 64 bits; 9223372036854775808 is one too many.
    const std::vector<Case> cases = {
        {R"({"displayName":"n","fullName":"F","profileId":42,"x":[1]})", SocialProfile{"n", "F", 42}},
        {R"({"displayName":"n"})", SocialProfile{"n", std::nullopt, std::nullopt}},
        {R"({"displayName":"n","fullName":null,"profileId":null})", SocialProfile{"n", std::nullopt, std::nullopt}},
        {R"(["n",null,-7])", SocialProfile{"n", std::nullopt, -7}},
        {R"({"displayName":"n","profileId":4.5})", std::nullopt},
        {R"({"displayName":"n","profileId":9223372036854775808})", std::nullopt},
        {R"({"displayName":"n","profileId":"42"})", std::nullopt},
        {R"({"displayName":"n","displayName":"m"})", std::nullopt},
        {R"({"fullName":"F"})", std::nullopt},
        {R"({"displayName":7})", std::nullopt},
        {R"(["n",null])", std::nullopt},
        {R"("n")", std::nullopt},
    };
    for (const auto& c : cases) {
        // Without the reset, the profile cached by an earlier case would be returned and this
        // case's body would never be read.
        h.api->reset_profile();
        h.server.set_raw("/userprofile-service/socialProfile", 200, c.body);
        const auto profile = h.api->social_profile(h.context());
        if (c.profile) {
            EXPECT_EQ(profile.value(), *c.profile) << c.body;
        } else {
            EXPECT_EQ(profile.error(), AppError::http("profile response was malformed")) << c.body;
        }
    }
    h.api->reset_profile();
    h.server.set_raw("/userprofile-service/socialProfile", 200, "  ");
    // A blank body has its own error, unlike a body that holds the wrong data.
    EXPECT_EQ(h.api->social_profile(h.context()).error(), AppError::http("response was empty"));
}

TEST_F(ApiTest, ProfileIsCachedWhileTokensAreStored) {
    EXPECT_EQ(h.api->display_name(h.context()).value(), "fake-runner");
    EXPECT_EQ(h.api->display_name(h.context()).value(), "fake-runner");
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 1u);
    // A cached profile must not outlive the sign-in: with the tokens gone the call fails, although
    // the profile had been fetched.
    ASSERT_TRUE(h.store.clear());
    EXPECT_EQ(h.api->social_profile(h.context()).error(), AppError::not_signed_in());
}

TEST_F(ApiTest, ResetDuringAFetchCancelsIt) {
    // The hook resets the profile while the request for it is in progress. The answer may then
    // belong to an earlier user, so it is neither returned nor cached.
    h.server.on_request([&](const fakes::RecordedRequest& request) {
        if (request.path == "/userprofile-service/socialProfile") h.api->reset_profile();
    });
    EXPECT_EQ(h.api->social_profile(h.context()).error(), AppError::cancelled());
    // Removed before the second fetch, which the hook would otherwise cancel as well.
    h.server.on_request(nullptr);
    EXPECT_TRUE(h.api->social_profile(h.context()));
    EXPECT_EQ(h.server.requests("/userprofile-service").size(), 2u);  // nothing was cached
}

}  // namespace
}  // namespace kestova::garmin
