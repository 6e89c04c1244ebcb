#pragma once
// A fake Garmin on 127.0.0.1 for tests: the DI OAuth2 token endpoint and the Connect API
// endpoints the sync reads, answering in the shapes Garmin uses, checking bearer tokens, with
// scripted faults and a log of every request. Point DiAuthConfig::base_url at base_url() and
// GarminApiConfig::base_url at api_base_url(), with HttpConfig::allow_loopback_http.
//
// Fixtures are registered per endpoint and day; anything not registered gets Garmin's answer for
// "no data" (an empty list, an object without values, or 204 as noted per endpoint).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestova::fakes {

using Json = nlohmann::ordered_json;
using Date = std::chrono::year_month_day;

struct RecordedRequest {
    std::string method;
    std::string path;                                 // decoded path, e.g. /hrv-service/hrv/2025-01-02
    std::string raw_target;                           // the request target as sent, query included
    std::multimap<std::string, std::string> query;    // decoded query pairs
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::chrono::steady_clock::time_point arrived;
    int peer_port = 0;  // the client's port: equal ports mean one reused connection

    std::optional<std::string> header(const std::string& lower_case_name) const;
};

// One scripted fault: applies to requests whose path begins with `path_prefix`, `times` times
// (negative: always), before the normal handling. The first matching fault wins; a `delay` holds
// back any kind of answer.
struct Fault {
    enum class Kind {
        Status,         // answer `status` (401, 429, 500, 503, ...) with a small JSON body
        MalformedJson,  // 200 with a body that is not JSON
        EmptyBody,      // 200 with an empty body
        NoContent,      // 204
        Slow,           // wait `delay`, then answer normally
        Body,           // answer `status` with `body` as is
    };
    Kind kind = Kind::Status;
    std::string path_prefix = "/";
    int times = 1;
    int status = 500;
    std::chrono::milliseconds delay{0};
    std::string body;

    static Fault status_of(int status, std::string path_prefix = "/", int times = 1,
                           std::chrono::milliseconds delay = {}) {
        return {Kind::Status, std::move(path_prefix), times, status, delay, {}};
    }
    static Fault of_kind(Kind kind, std::string path_prefix = "/", int times = 1) {
        return {kind, std::move(path_prefix), times, 200, {}, {}};
    }
    static Fault slow(std::chrono::milliseconds delay, std::string path_prefix = "/", int times = 1) {
        return {Kind::Slow, std::move(path_prefix), times, 200, delay, {}};
    }
    static Fault answer(int status, std::string body, std::string path_prefix = "/", int times = 1) {
        return {Kind::Body, std::move(path_prefix), times, status, {}, std::move(body)};
    }
};

class FakeGarminServer {
public:
    FakeGarminServer();  // listening on 127.0.0.1 on a free port once constructed
    ~FakeGarminServer();
    FakeGarminServer(const FakeGarminServer&) = delete;
    FakeGarminServer& operator=(const FakeGarminServer&) = delete;

    std::string base_url() const;      // "http://127.0.0.1:<port>"
    std::string api_base_url() const;  // base_url() + "/"

    // --- DI token endpoint: POST /di-oauth2-service/oauth/token ---
    // Client ids the endpoint accepts (default: every id of CLIENT_IDS); others get 401
    // {"error":"unauthorized_client"}.
    void set_accepted_client_ids(std::set<std::string> ids);
    // Service tickets the endpoint accepts (default: any text beginning with "ST-"); a used
    // ticket is no longer accepted.
    void set_accepted_tickets(std::set<std::string> tickets);
    // Lifetimes in new answers; none leaves the key out (the access token then carries `exp`).
    void set_token_lifetimes(std::optional<std::uint64_t> expires_in, std::optional<std::uint64_t> refresh_expires_in);
    // Tokens are "access-<n>" / "refresh-<n>" JWT-shaped texts; only the newest pair is valid
    // unless keep_old_tokens is set.
    void set_keep_old_tokens(bool keep);
    // Makes every refresh token invalid (a refresh then gets 400 {"error":"invalid_grant"}).
    void revoke_refresh_tokens();
    // Makes every access token invalid (Connect requests then get 401).
    void revoke_access_tokens();
    // Answers every grant of an accepted client with `status` and a body that echoes the ticket
    // or refresh token received (as decoded from the form), written by `body`; no function
    // (the default) handles grants as usual.
    void set_token_error_echo(int status, std::function<std::string(const std::string& secret)> body);
    // Registers an access/refresh pair as valid, as if issued earlier.
    void add_valid_tokens(const std::string& access_token, const std::string& refresh_token);
    std::string current_access_token() const;
    std::string current_refresh_token() const;
    int token_requests() const;

    // --- Connect API (bearer token required) ---
    // GET /userprofile-service/socialProfile
    void set_social_profile(Json profile);
    // GET /activitylist-service/activities/search/activities?start&limit: the registered
    // entries sorted newest first by startTimeLocal, paged.
    void add_activity(Json entry, std::optional<Json> splits = std::nullopt);
    // GET /activity-service/activity/{id}/splits (404 for an unknown id).
    void set_activity_splits(const std::string& activity_id, Json splits);
    // GET /usersummary-service/usersummary/daily/{name}?calendarDate=
    void set_daily_summary(Date day, Json summary);
    // GET /wellness-service/wellness/dailySleepData/{name}?date=&nonSleepBufferMinutes=
    void set_sleep(Date day, Json sleep);
    // GET /hrv-service/hrv/{day} (204 for a day without data, as Garmin does)
    void set_hrv(Date day, Json hrv);
    // GET /userstats-service/wellness/daily/{name}?fromDate&untilDate&metricId=60: built from
    // the registered per-day values, under allMetrics.metricsMap.WELLNESS_RESTING_HEART_RATE.
    void set_resting_heart_rate(Date day, std::optional<double> value);
    // Any path: an exact answer that wins over the built-in endpoints (for odd shapes).
    void set_raw(const std::string& path, int status, std::string body);

    // --- Faults and the log ---
    void add_fault(Fault fault);
    void clear_faults();
    // Called for every request once it is logged and before it is answered, on the server's
    // thread for that request (other requests are served meanwhile): a test acts at an exact
    // moment of an exchange, such as a sign-in while a request is under way.
    void on_request(std::function<void(const RecordedRequest&)> hook);
    std::vector<RecordedRequest> requests() const;
    // Only the requests whose path begins with `path_prefix`.
    std::vector<RecordedRequest> requests(const std::string& path_prefix) const;
    void clear_requests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A JWT-shaped access token whose payload carries `exp` (the signature is a dummy).
std::string make_jwt(std::int64_t exp);

}  // namespace kestova::fakes
