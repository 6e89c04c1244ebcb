#include "garmin/garmin_api.hpp"

#include <array>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/utf8.hpp"
#include "db/days.hpp"
#include "garmin/form_encoding.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"
#include "garmin/url.hpp"

namespace kestova::garmin {
namespace {

constexpr std::chrono::milliseconds request_spacing{300};
constexpr std::array<std::chrono::milliseconds, 3> retry_delays = {std::chrono::seconds{2}, std::chrono::seconds{8},
                                                                   std::chrono::seconds{30}};

constexpr std::string_view log_target = "kestova_lib::garmin_api";

AppError invalid_path() { return AppError::http("invalid API path"); }

// Statuses such as 401 or 404 are handed back at once, as a repeat is kept for 429 and 500 to 599.
bool is_retried(std::uint16_t status) { return status == 429 || (status >= 500 && status <= 599); }

// The text between the first and the second "/" of the URL's path: all that the log may show.
std::string first_path_segment(const std::string& url) {
    // A path of "/hrv-service/hrv/x" gives "hrv-service", so display names and activity ids
    // further along stay out of the log. An unparsable URL, an empty path or a bare "/" gives an
    // empty string.
    const auto parts = parse_url(url);
    if (!parts || parts->path.size() < 2) {
        return {};
    }
    const std::string_view path = std::string_view(parts->path).substr(1);
    return std::string(path.substr(0, path.find('/')));
}

// The request's `accept` header: "application/json".
void accept_json(HttpRequest& request) { request.headers.push_back({"accept", "application/json"}); }

// "Not Found" for 404 ...; empty for a status without a standard phrase.
std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Entity";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return {};
    }
}

}  // namespace

Result<std::optional<Json>> read_api_response(std::uint16_t status, std::string_view body) {
    // Tested before the general error at the end, which would otherwise report 429 as an ordinary
    // Garmin status and lose the rate-limit kind.
    if (status == 429) {
        return core::fail(AppError::rate_limited());
    }
    if (status >= 200 && status <= 299) {
        // A blank body is no JSON document, so it has to be caught before the parser, which would
        // make an error of it. The empty optional means success without a value.
        if (status == 204 || core::trim_unicode_whitespace(body).empty()) {
            return std::optional<Json>{};
        }
        auto parsed = core::parse_json(body);
        if (!parsed) {
            return core::fail(AppError::http("response was malformed"));
        }
        return std::optional<Json>{std::move(*parsed)};
    }
    const std::string_view phrase = reason_phrase(status);
    // A 404 carries "Not Found", while 520 has no entry in the table and carries "request failed".
    return core::fail(AppError::garmin(status, phrase.empty() ? "request failed" : std::string(phrase)));
}

GarminApi::GarminApi(GarminApiConfig config, std::unique_ptr<HttpClient> http, Origin origin)
    : config_(std::move(config)), http_(std::move(http)), origin_(std::move(origin)) {}

Result<std::shared_ptr<GarminApi>> GarminApi::create(GarminApiConfig config) {
    const auto base = parse_url(config.base_url);
    if (!base) {
        return core::fail(AppError::network("the API base URL does not parse"));
    }
    auto http = HttpClient::create(config.http);
    if (!http) {
        return core::fail(AppError::network(http.error().text));
    }
    // Kept apart from the base URL so that build_url can compare the origin of a finished URL with
    // it.
    Origin origin{base->scheme, base->host, base->port};
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<GarminApi>(new GarminApi(std::move(config), std::move(*http), std::move(origin)));
}

Result<std::string> GarminApi::build_url(const std::vector<std::string>& segments,
                                         const std::vector<QueryPair>& query) const {
    // A query or fragment on the base is cut off first; otherwise the segments would be appended
    // behind it and not to the path.
    std::string url = config_.base_url.substr(0, config_.base_url.find_first_of("?#"));
    // Only a base whose text after "scheme:" begins with "/" can take path segments.
    const std::size_t colon = url.find(':');
    // Passing this test also means `url` is not empty, which the call of back() below relies on.
    if (colon == std::string::npos || colon + 1 >= url.size() || url[colon + 1] != '/') {
        return core::fail(invalid_path());
    }
    for (const std::string& segment : segments) {
        // Dots are not escaped by encode_path_segment, so "." and ".." would reach the path as
        // they are and could be resolved to another level. An empty segment would vanish: after
        // "a/", the next segment "b" finds the slash already there and gives "a/b".
        if (segment.empty() || segment == "." || segment == "..") {
            return core::fail(invalid_path());
        }
        // A base that ends in "/" takes the first segment directly, which avoids a double slash.
        if (url.back() != '/') {
            url += '/';
        }
        url += encode_path_segment(segment);
    }
    if (!query.empty()) {
        url += '?';
        url += form_encode_pairs(query);
    }
    // The finished text is parsed again because the access token will be sent to whatever host it
    // names. Scheme, host and port must equal those of the base, and user info or a fragment is
    // refused as well.
    const auto parts = parse_url(url);
    if (!parts || parts->scheme != origin_.scheme || parts->host != origin_.host || parts->port != origin_.port ||
        parts->has_user || parts->has_password || parts->has_fragment) {
        return core::fail(invalid_path());
    }
    return url;
}

void GarminApi::wait_for_turn() {
    // Held across the wait, so waiting callers leave in arrival order, each one spacing after
    // the previous start.
    std::scoped_lock lock(spacing_mutex_);
    const auto now = config_.clock->monotonic_now_precise();
    // With the last start at 1000 ms and now at 1120.4 ms, 179.6 ms remain and the sleep is 180
    // ms. The first call finds no last start and does not wait.
    if (last_start_ && now < *last_start_ + request_spacing) {
        // Rounded up: a wait cut to whole milliseconds could start the next request too early.
        config_.clock->sleep_for(std::chrono::ceil<std::chrono::milliseconds>(*last_start_ + request_spacing - now));
    }
    // The clock is read again because the sleep may run long; the next caller then counts from the
    // real start. The lock is released on return, so a slow answer does not hold up the others.
    last_start_ = config_.clock->monotonic_now_precise();
}

Result<ApiResponse> GarminApi::get(const std::string& url, const Tokens& tokens) {
    // Attempts 0, 1 and 2 may be followed by waits of 2, 8 and 30 s, so there are at most four
    // requests. The answer to the fourth is returned whatever its status, and read_api_response
    // later makes an error of a remaining 429 or 5xx.
    for (std::size_t attempt = 0;; ++attempt) {
        // Repeats queue here too, so a retry that wakes up keeps its distance from requests other
        // threads have started meanwhile.
        wait_for_turn();
        HttpRequest request{HttpMethod::Get, url, {{"authorization", "Bearer " + tokens.access_token}}, {}};
        accept_json(request);
        auto response = http_->send(request);
        if (!response) {
            return core::fail(AppError::network(std::move(response.error().text)));
        }
        core::logger(log_target)->debug("garmin GET {} -> {}", first_path_segment(url), response->status);
        if (is_retried(response->status) && attempt < retry_delays.size()) {
            config_.clock->sleep_for(retry_delays[attempt]);
            continue;
        }
        return ApiResponse{response->status, std::move(response->body)};
    }
}

Result<SocialProfile> GarminApi::social_profile(const RequestContext& context) {
    std::uint64_t generation = 0;
    {
        std::scoped_lock lock(profile_mutex_);
        if (profile_) {
            // Copied under the lock, since reset_profile may clear the cache as soon as the lock
            // is free. Failing the token check below returns an error but leaves the cached
            // profile in place.
            SocialProfile cached = *profile_;
            // A profile never outlives the stored tokens.
            auto tokens = context.token_store.load();
            if (!tokens) {
                return core::fail(std::move(tokens.error()));
            }
            if (!*tokens) {
                return core::fail(AppError::not_signed_in());
            }
            return cached;
        }
        // Read under the same lock as the cache miss, so any reset after this point changes the
        // number and is noticed when the fetch ends.
        generation = profile_generation_;
    }
    const auto url = build_url({"userprofile-service", "socialProfile"});
    if (!url) {
        return core::fail(url.error());
    }
    // The profile lock is free during the request, so reset_profile never waits for the network.
    // Two threads that both miss the cache may therefore both fetch, and the later one to finish
    // overwrites the cached value.
    auto response = context.session.get(*this, *url, context.token_store, context.di_auth, context.notify);
    if (!response) {
        return core::fail(std::move(response.error()));
    }
    // Used only to sort out error statuses, malformed JSON and empty answers; the parsed value
    // itself is not used further.
    auto value = read_api_response(response->status, response->body);
    if (!value) {
        return core::fail(std::move(value.error()));
    }
    if (!*value) {
        return core::fail(AppError::http("response was empty"));
    }
    // Read from the text, not the parsed value, so that a key given twice is noticed.
    auto profile = read_social_profile(response->body);
    if (!profile) {
        return core::fail(AppError::http("profile response was malformed"));
    }
    std::scoped_lock lock(profile_mutex_);
    // If the fetch began at generation 4 and a reset made it 5, the result is dropped, so a
    // profile from before the reset cannot refill the cache.
    if (profile_generation_ != generation) {
        return core::fail(AppError::cancelled());  // reset while the request was under way
    }
    // The cache takes a copy first, because the next line moves the profile out to the caller.
    profile_ = *profile;
    return std::move(*profile);
}

Result<std::string> GarminApi::display_name(const RequestContext& context) {
    auto profile = social_profile(context);
    if (!profile) {
        return core::fail(std::move(profile.error()));
    }
    return std::move(profile->display_name);
}

void GarminApi::reset_profile() {
    std::scoped_lock lock(profile_mutex_);
    // Raised even when nothing is cached, since a fetch may be under way that has yet to store its
    // result.
    ++profile_generation_;
    profile_.reset();
}

Result<std::optional<Json>> GarminApi::read(const RequestContext& context, const std::vector<std::string>& segments,
                                            const std::vector<QueryPair>& query) {
    // A bad path or query ends here, before the session is involved.
    const auto url = build_url(segments, query);
    if (!url) {
        return core::fail(url.error());
    }
    return context.session.get_json(*this, *url, context.token_store, context.di_auth, context.notify);
}

Result<std::optional<Json>> GarminApi::activity_list(const RequestContext& context, std::uint32_t start,
                                                     std::uint32_t limit) {
    return read(context, {"activitylist-service", "activities", "search", "activities"},
                {{"start", std::to_string(start)}, {"limit", std::to_string(limit)}});
}

Result<std::optional<Json>> GarminApi::activity_splits(const RequestContext& context, std::string_view activity_id) {
    // The id is encoded as one segment, so "12/34" is sent as "12%2F34" and cannot change which
    // resource is addressed.
    return read(context, {"activity-service", "activity", std::string(activity_id), "splits"}, {});
}

Result<std::optional<Json>> GarminApi::resting_heart_rates(const RequestContext& context, Date first, Date last) {
    // May itself cost a profile request when nothing is cached. If it fails, its error is returned
    // as it is and the data request is not sent.
    auto name = display_name(context);
    if (!name) {
        return core::fail(std::move(name.error()));
    }
    return read(context, {"userstats-service", "wellness", "daily", *name},
                {{"fromDate", db::format_day(first)}, {"untilDate", db::format_day(last)}, {"metricId", "60"}});
}

Result<std::optional<Json>> GarminApi::daily_summary(const RequestContext& context, Date day) {
    auto name = display_name(context);
    if (!name) {
        return core::fail(std::move(name.error()));
    }
    return read(context, {"usersummary-service", "usersummary", "daily", *name},
                {{"calendarDate", db::format_day(day)}});
}

Result<std::optional<Json>> GarminApi::daily_sleep(const RequestContext& context, Date day) {
    auto name = display_name(context);
    if (!name) {
        return core::fail(std::move(name.error()));
    }
    return read(context, {"wellness-service", "wellness", "dailySleepData", *name},
                {{"date", db::format_day(day)}, {"nonSleepBufferMinutes", "60"}});
}

Result<std::optional<Json>> GarminApi::daily_hrv(const RequestContext& context, Date day) {
    // Here the day is part of the path and no display name is needed, so this read does not touch
    // the profile cache.
    return read(context, {"hrv-service", "hrv", db::format_day(day)}, {});
}

}  // namespace kestova::garmin
