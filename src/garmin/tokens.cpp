/*
 * Writes the sign-in status as a JSON object whose three keys are present even when signed out; an
 * expiry that cannot be formatted becomes null.
 */
#include "garmin/tokens.hpp"

namespace kestova::garmin {

core::Json to_json(const AuthStatus& status) {
    core::Json json = core::Json::object();
    json["signed_in"] = status.signed_in;
    std::optional<std::string> expires;
    if (status.expires_at) {
        expires = core::format_rfc3339(*status.expires_at);
    }
    json["expires_at"] = core::optional_json(expires);
    json["client_id"] = core::optional_json(status.client_id);
    return json;
}

}  // namespace kestova::garmin
