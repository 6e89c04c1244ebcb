#pragma once
// DiAuthClient: Garmin's DI OAuth2 token endpoint. The service-ticket grant turns the ticket of a
// sign-in into tokens, trying CLIENT_IDS in order; the refresh grant renews them. Every answer
// becomes Tokens with computed expiries or an AppError whose text never holds the ticket or
// refresh token that was sent. The client holds no mutable state; any thread may call it.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "core/time.hpp"
#include "garmin/form_encoding.hpp"
#include "garmin/hosts.hpp"
#include "garmin/http_client.hpp"
#include "garmin/tokens.hpp"

namespace kestova::garmin {

using core::AppError;
using core::Result;

// Garmin's DI OAuth2 client identifiers, in the order a sign-in tries them.
inline constexpr std::array<std::string_view, 4> CLIENT_IDS = {
    "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2",
    "GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4",
    "GARMIN_CONNECT_MOBILE_ANDROID_DI",
    "GARMIN_CONNECT_MOBILE_IOS_DI",
};

inline constexpr std::string_view token_path = "/di-oauth2-service/oauth/token";

struct DiAuthConfig {
    std::string base_url{di_auth_base_url};  // scheme and host; the token path replaces any path
    HttpConfig http;
    std::shared_ptr<const core::Clock> clock = core::system_clock();
};

// The endpoint's success answer; other keys are ignored.
struct TokenResponse {
    std::string access_token;
    std::string refresh_token;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::uint64_t> refresh_token_expires_in;
};

struct TokenRequest {
    std::string client_id;
    std::vector<FormPair> form;  // the body, in this order
    std::string secret;          // the ticket or refresh token in the form; masked in error texts
    std::optional<std::string> fallback_refresh_token;  // used when the answer carries none
    core::Timestamp now;                                // lifetimes count from here
};

struct TokenRequestError {
    AppError error;
    // True only when the endpoint refused the client identifier itself: 400 or 401 with a JSON
    // `error` of "unauthorized_client" or "invalid_client".
    bool client_rejected = false;
};

class DiAuthClient {
public:
    // AppError::Http with the HTTP client's text when the client cannot be built.
    static Result<std::shared_ptr<DiAuthClient>> create(DiAuthConfig config = {});

    // One exchange; never retries.
    std::expected<Tokens, TokenRequestError> request_tokens(const TokenRequest& request) const;
    // The service-ticket grant with each of CLIENT_IDS until one is accepted.
    Result<Tokens> exchange_service_ticket(std::string_view service_ticket) const;
    // One refresh grant; the refresh token is kept when the answer carries none.
    Result<Tokens> refresh_tokens(std::string_view client_id, std::string_view refresh_token,
                                  core::Timestamp now) const;

private:
    DiAuthClient(DiAuthConfig config, std::unique_ptr<HttpClient> http);

    DiAuthConfig config_;
    std::unique_ptr<HttpClient> http_;
};

// `now` plus whole seconds; "token response had an invalid lifetime" when the result would fall
// outside the years 0000..9999 (RFC 3339 could not store it).
Result<core::Timestamp> expiry_after(core::Timestamp now, std::uint64_t seconds);

}  // namespace kestova::garmin
