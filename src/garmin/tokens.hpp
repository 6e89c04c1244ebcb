#pragma once
// The signed-in user's DI OAuth2 tokens, and the sign-in status derived from them.

#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/time.hpp"

namespace kestova::garmin {

struct Tokens {
    std::string access_token;  // sent as the bearer token
    std::string refresh_token;
    std::string client_id;       // the DI OAuth2 client that obtained them, also used to refresh
    core::Timestamp expires_at;  // the access token's expiry
    std::optional<core::Timestamp> refresh_expires_at;

    friend bool operator==(const Tokens&, const Tokens&) = default;
};

// Signed in means only that tokens are stored, not that they still work.
struct AuthStatus {
    bool signed_in = false;
    std::optional<core::Timestamp> expires_at;
    std::optional<std::string> client_id;

    friend bool operator==(const AuthStatus&, const AuthStatus&) = default;
};

// {"signed_in", "expires_at" (timestamp text or null), "client_id" (text or null)}, in this order.
core::Json to_json(const AuthStatus& status);

}  // namespace kestova::garmin
