#include "garmin/di_auth_client.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <sodium.h>

#include "core/json.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "garmin/url.hpp"

namespace kestova::garmin {
namespace {

using core::Json;
using namespace std::chrono;

constexpr std::string_view log_target = "kestova_lib::diauth";
constexpr std::size_t excerpt_limit = 500;  // Unicode scalar values
// The largest whole number of seconds whose millisecond count fits a signed 64-bit integer.
constexpr std::uint64_t max_lifetime_seconds = 9'223'372'036'854'775ULL;

// The instants RFC 3339 can write: 0000-01-01T00:00:00Z to 9999-12-31T23:59:59Z.
constexpr std::int64_t first_second = sys_seconds{sys_days{year{0} / January / 1}}.time_since_epoch().count();
// Midnight on the last day plus 86,399 seconds is 23:59:59, or 253402300799 since the epoch. The
// lower bound is -62167219200.
constexpr std::int64_t last_second =
    sys_seconds{sys_days{year{9999} / December / 31}}.time_since_epoch().count() + 86'399;

std::string base64(std::string_view bytes) {
    // The encoded length counts a terminating NUL that sodium writes itself. The three bytes "ab:"
    // need 5, and the resize below leaves the 4 characters "YWI6".
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// URL-safe alphabet, no padding; a "=" or non-zero unused bits make it undecodable.
std::optional<std::string> base64url_decode(std::string_view text) {
    // Four characters carry three bytes, so this is an upper bound with some room to spare: 6
    // characters get a 7-byte buffer and decode to 4 bytes. `length` then cuts it to the real
    // size.
    std::string out(text.size() * 3 / 4 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // When given an end pointer, sodium stops at a foreign character and can still report success.
    // Comparing `end` with the end of the text is what rejects such input.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

bool is_client_rejection(std::uint16_t status, std::string_view body) {
    if (status != 400 && status != 401) {
        return false;
    }
    const auto parsed = core::parse_json(body);
    if (!parsed || !parsed->is_object()) {
        return false;
    }
    const auto it = parsed->find("error");
    return it != parsed->end() && it->is_string() && (*it == "unauthorized_client" || *it == "invalid_client");
}

std::optional<std::optional<std::uint64_t>> optional_seconds(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<std::uint64_t>{};
    }
    if (!it->is_number_unsigned()) {
        return std::nullopt;  // a string, a negative or a fractional number
    }
    return std::optional<std::uint64_t>{it->get<std::uint64_t>()};
}

std::optional<TokenResponse> read_token_response(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto access = value.find("access_token");
    const auto refresh = value.find("refresh_token");
    if (access == value.end() || !access->is_string() || refresh == value.end() || !refresh->is_string()) {
        return std::nullopt;
    }
    const auto expires_in = optional_seconds(value, "expires_in");
    const auto refresh_expires_in = optional_seconds(value, "refresh_token_expires_in");
    if (!expires_in || !refresh_expires_in) {
        return std::nullopt;
    }
    // The dereference removes only the outer optional; an absent lifetime is passed on as empty.
    // Empty token strings get this far and are refused in request_tokens.
    return TokenResponse{access->get<std::string>(), refresh->get<std::string>(), *expires_in, *refresh_expires_in};
}

// The `exp` claim of a JWT-shaped token as an instant, without looking at anything else.
std::optional<core::Timestamp> jwt_expiry(std::string_view token) {
    const std::size_t first_dot = token.find('.');
    if (first_dot == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view payload = token.substr(first_dot + 1);
    // Without a second dot, find returns npos and substr keeps the rest, so "h.p" and "h.p.s" both
    // give "p".
    payload = payload.substr(0, payload.find('.'));
    const auto bytes = base64url_decode(payload);
    if (!bytes) {
        return std::nullopt;
    }
    const auto claims = core::parse_json(*bytes);
    if (!claims || !claims->is_object()) {
        return std::nullopt;
    }
    const auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) {
        return std::nullopt;
    }
    std::int64_t seconds_since_epoch = 0;
    if (exp->is_number_unsigned()) {
        const auto value = exp->get<std::uint64_t>();
        // Too large a value is clamped instead of wrapping to a negative one. The range check at
        // the end then refuses it.
        seconds_since_epoch = value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                  ? std::numeric_limits<std::int64_t>::max()
                                  : static_cast<std::int64_t>(value);
    } else if (exp->is_number_integer()) {
        seconds_since_epoch = exp->get<std::int64_t>();
    } else {
        // Rounds down, so 1700000000.9 becomes 1700000000 and a token is not held valid for longer
        // than its claim says.
        const double value = std::floor(exp->get<double>());
        // Both limits are 2^63 in magnitude. Casting a double beyond the int64 range is undefined
        // behaviour, so the clamping must come before the cast.
        if (value >= 9.2233720368547758e18) {
            seconds_since_epoch = std::numeric_limits<std::int64_t>::max();
        } else if (value <= -9.2233720368547758e18) {
            seconds_since_epoch = std::numeric_limits<std::int64_t>::min();
        } else {
            seconds_since_epoch = static_cast<std::int64_t>(value);
        }
    }
    if (seconds_since_epoch < first_second || seconds_since_epoch > last_second) {
        return std::nullopt;
    }
    return core::Timestamp{seconds{seconds_since_epoch}};
}

// Expiries from the answer: `expires_in`, else the `exp` claim of the access token read as a JWT.
Result<Tokens> tokens_from_response(const TokenResponse& response, std::string_view client_id, core::Timestamp now) {
    core::Timestamp expires_at;
    // A lifetime in the answer takes precedence, even 0. If it is out of range the call fails and
    // does not fall back to the token's claim.
    if (response.expires_in) {
        auto expiry = expiry_after(now, *response.expires_in);
        if (!expiry) {
            return core::fail(std::move(expiry.error()));
        }
        expires_at = *expiry;
    } else {
        const auto expiry = jwt_expiry(response.access_token);
        if (!expiry) {
            return core::fail(AppError::http("token response had no usable expiry"));
        }
        expires_at = *expiry;
    }
    std::optional<core::Timestamp> refresh_expires_at;
    // There is no fallback here: without a lifetime the refresh expiry stays empty, which is not
    // an error.
    if (response.refresh_token_expires_in) {
        auto expiry = expiry_after(now, *response.refresh_token_expires_in);
        if (!expiry) {
            return core::fail(std::move(expiry.error()));
        }
        refresh_expires_at = *expiry;
    }
    return Tokens{response.access_token, response.refresh_token, std::string(client_id), expires_at,
                  refresh_expires_at};
}

}  // namespace

Result<core::Timestamp> expiry_after(core::Timestamp now, std::uint64_t lifetime) {
    const AppError invalid = AppError::http("token response had an invalid lifetime");
    // Must precede the casts and the addition below. With the lifetime and `now` both bounded, the
    // sum stays far inside 64 bits.
    if (lifetime > max_lifetime_seconds) {
        return core::fail(invalid);
    }
    // floor rounds towards the past for instants before 1970 too, where a plain cast would round
    // towards zero.
    const std::int64_t now_second = floor<seconds>(now).time_since_epoch().count();
    if (now_second < first_second || now_second > last_second) {
        return core::fail(invalid);
    }
    const std::int64_t result_second = now_second + static_cast<std::int64_t>(lifetime);
    // From second 253402300000 a lifetime of 799 is still accepted, while 800 fails.
    if (result_second > last_second) {
        return core::fail(invalid);
    }
    // Adds to the original `now`, so any fraction of a second in it is kept. A lifetime of 0 gives
    // `now` itself.
    return now + seconds{static_cast<std::int64_t>(lifetime)};
}

DiAuthClient::DiAuthClient(DiAuthConfig config, std::unique_ptr<HttpClient> http)
    : config_(std::move(config)), http_(std::move(http)) {}

Result<std::shared_ptr<DiAuthClient>> DiAuthClient::create(DiAuthConfig config) {
    auto http = HttpClient::create(config.http);
    if (!http) {
        return core::fail(AppError::http(http.error().text));
    }
    // The constructor is private, so make_shared could not call it. `config` is moved only now
    // because HttpClient::create needed config.http first.
    return std::shared_ptr<DiAuthClient>(new DiAuthClient(std::move(config), std::move(*http)));
}

std::expected<Tokens, TokenRequestError> DiAuthClient::request_tokens(const TokenRequest& request) const {
    const auto fail = [](AppError error, bool rejected = false) {
        return std::unexpected(TokenRequestError{std::move(error), rejected});
    };
    const auto url = with_path(config_.base_url, token_path);
    if (!url) {
        return fail(AppError::http("invalid DI base URL"));
    }
    HttpRequest http_request{HttpMethod::Post,
                             *url,
                             {
                                 {"authorization", "Basic " + base64(request.client_id + ":")},
                                 {"accept", "application/json"},
                                 {"content-type", "application/x-www-form-urlencoded"},
                             },
                             form_encode_pairs(request.form)};
    auto response = http_->send(http_request);
    if (!response) {
        return fail(AppError::http(std::move(response.error().text)));
    }
    core::logger(log_target)->debug("diauth: client id {} -> HTTP {}", request.client_id, response->status);

    if (response->status >= 200 && response->status <= 299) {
        const AppError malformed = AppError::http("token response was malformed");
        auto parsed = core::parse_json(response->body);
        if (!parsed) {
            return fail(malformed);
        }
        if (parsed->is_object() && request.fallback_refresh_token && !parsed->contains("refresh_token")) {
            (*parsed)["refresh_token"] = *request.fallback_refresh_token;
        }
        const auto token_response = read_token_response(*parsed);
        if (!token_response || token_response->access_token.empty() || token_response->refresh_token.empty()) {
            return fail(malformed);
        }
        auto tokens = tokens_from_response(*token_response, request.client_id, request.now);
        if (!tokens) {
            return fail(std::move(tokens.error()));
        }
        return std::move(*tokens);
    }

    const bool rejected = is_client_rejection(response->status, response->body);
    // The excerpt is kept as the sync's last error and shown to AI clients: the secret is masked
    // in every spelling the server might echo it in.
    return fail(AppError::garmin(response->status, core::masked_excerpt(response->body, request.secret, excerpt_limit)),
                rejected);
}

Result<Tokens> DiAuthClient::exchange_service_ticket(std::string_view service_ticket) const {
    const core::Timestamp now = core::to_timestamp(config_.clock->utc_now());
    std::optional<AppError> last_rejection;
    for (const std::string_view client_id : CLIENT_IDS) {
        TokenRequest request{std::string(client_id),
                             {
                                 {"client_id", std::string(client_id)},
                                 {"service_ticket", std::string(service_ticket)},
                                 {"grant_type", std::string(service_ticket_grant_type)},
                                 {"service_url", std::string(connect_app_url)},
                             },
                             std::string(service_ticket),
                             std::nullopt,
                             now};
        auto tokens = request_tokens(request);
        if (tokens) {
            return std::move(*tokens);
        }
        if (!tokens.error().client_rejected) {
            return core::fail(std::move(tokens.error().error));
        }
        core::logger(log_target)->debug("diauth: client id {} not recognised", client_id);
        last_rejection = std::move(tokens.error().error);
    }
    AppError error = std::move(*last_rejection);  // CLIENT_IDS is not empty
    if (error.kind() == AppError::Kind::Garmin) {
        std::string ids;
        for (const std::string_view id : CLIENT_IDS) {
            ids += ids.empty() ? "" : ", ";
            ids += id;
        }
        error =
            AppError::garmin(error.status(), fmt::format("{} (every client ID was rejected: {})", error.text(), ids));
    }
    return core::fail(std::move(error));
}

Result<Tokens> DiAuthClient::refresh_tokens(std::string_view client_id, std::string_view refresh_token,
                                            core::Timestamp now) const {
    // The refresh token serves three purposes: it is sent in the form, masked in error texts, and
    // kept when the answer brings no new one. The client ID comes from the caller and no other is
    // tried.
    TokenRequest request{std::string(client_id),
                         {
                             {"grant_type", "refresh_token"},
                             {"client_id", std::string(client_id)},
                             {"refresh_token", std::string(refresh_token)},
                         },
                         std::string(refresh_token),
                         std::string(refresh_token),
                         now};
    auto tokens = request_tokens(request);
    if (!tokens) {
        // The client_rejected flag is dropped here, so callers see a refused ID as an ordinary
        // error.
        return core::fail(std::move(tokens.error().error));
    }
    return std::move(*tokens);
}

}  // namespace kestova::garmin
