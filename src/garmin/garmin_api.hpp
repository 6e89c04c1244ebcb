#pragma once
// GarminApi: the one gateway to the Garmin Connect API. It builds request addresses on the API
// host, sends authenticated GETs whose starts are at least 300 ms apart across the process,
// repeats a 429 or 5xx answer after 2, 8 and 30 s, reads answers into optional JSON values, and
// caches the signed-in user's social profile. Every wait goes through the Clock of its config.
//
// Data reads go through Session (refresh and 401 handling); the operations below are the only
// addresses the sync uses. Any number of threads may call it at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "core/fifo_mutex.hpp"
#include "core/json.hpp"
#include "garmin/hosts.hpp"
#include "garmin/http_client.hpp"
#include "garmin/session.hpp"
#include "garmin/social_profile.hpp"
#include "garmin/tokens.hpp"

namespace kestova::garmin {

using core::AppError;
using core::Json;
using core::Result;

class DiAuthClient;
class TokenStore;

using QueryPair = std::pair<std::string, std::string>;
using Date = std::chrono::year_month_day;

struct ApiResponse {
    std::uint16_t status = 0;
    std::string body;
};

struct GarminApiConfig {
    std::string base_url{connect_api_base_url};  // scheme, host, path "/"
    HttpConfig http;
    std::shared_ptr<const core::Clock> clock = core::system_clock();
};

// What an authenticated read needs besides the API: the session, the token store, the DI client
// and the auth-expired notifier that a session end calls.
struct RequestContext {
    Session& session;
    TokenStore& token_store;
    const DiAuthClient& di_auth;
    AuthExpiredNotifier notify;
};

class GarminApi {
public:
    // AppError::Network with the HTTP client's text when the client cannot be built.
    static Result<std::shared_ptr<GarminApi>> create(GarminApiConfig config = {});

    // The base URL plus one percent-encoded path segment per entry, then the form-encoded query
    // pairs in order. An empty, "." or ".." segment, or a result off the base's origin, is
    // AppError::Http("invalid API path").
    Result<std::string> build_url(const std::vector<std::string>& segments,
                                  const std::vector<QueryPair>& query = {}) const;

    // One spaced GET with the repeats after 429/5xx; any final status is a success here.
    // AppError::Network when no answer arrives (not repeated).
    Result<ApiResponse> get(const std::string& url, const Tokens& tokens);

    // The cached profile while tokens are stored, else fetched through the session and cached.
    // Cancelled when reset_profile ran during the fetch.
    Result<SocialProfile> social_profile(const RequestContext& context);
    Result<std::string> display_name(const RequestContext& context);
    // Forgets the cached profile; a fetch under way then ends with Cancelled.
    void reset_profile();

    // The Connect reads of the sync. Each answer is a JSON value, or none for 204 or an empty body.
    // /activitylist-service/activities/search/activities?start=&limit=
    Result<std::optional<Json>> activity_list(const RequestContext& context, std::uint32_t start, std::uint32_t limit);
    // /activity-service/activity/{id}/splits
    Result<std::optional<Json>> activity_splits(const RequestContext& context, std::string_view activity_id);
    // /userstats-service/wellness/daily/{display name}?fromDate=&untilDate=&metricId=60
    Result<std::optional<Json>> resting_heart_rates(const RequestContext& context, Date first, Date last);
    // /usersummary-service/usersummary/daily/{display name}?calendarDate=
    Result<std::optional<Json>> daily_summary(const RequestContext& context, Date day);
    // /wellness-service/wellness/dailySleepData/{display name}?date=&nonSleepBufferMinutes=60
    Result<std::optional<Json>> daily_sleep(const RequestContext& context, Date day);
    // /hrv-service/hrv/{day}
    Result<std::optional<Json>> daily_hrv(const RequestContext& context, Date day);

private:
    struct Origin {
        std::string scheme, host, port;
    };
    GarminApi(GarminApiConfig config, std::unique_ptr<HttpClient> http, Origin origin);
    Result<std::optional<Json>> read(const RequestContext& context, const std::vector<std::string>& segments,
                                     const std::vector<QueryPair>& query);
    void wait_for_turn();

    GarminApiConfig config_;
    std::unique_ptr<HttpClient> http_;
    Origin origin_;

    core::FifoMutex spacing_mutex_;
    std::optional<std::chrono::nanoseconds> last_start_;

    std::mutex profile_mutex_;
    std::optional<SocialProfile> profile_;
    std::uint64_t profile_generation_ = 0;
};

// 429 -> RateLimited; 204 or a blank body -> none; another 2xx -> the parsed document or
// Http("response was malformed"); any other status -> Garmin {status, reason phrase or
// "request failed"}.
Result<std::optional<Json>> read_api_response(std::uint16_t status, std::string_view body);

}  // namespace kestova::garmin
