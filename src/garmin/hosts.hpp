#pragma once
// Garmin's production addresses. Tests point the clients elsewhere only through their config
// structs, never through the environment or the command line.

#include <string_view>

namespace kestova::garmin {

inline constexpr std::string_view sso_base_url = "https://sso.garmin.com";
inline constexpr std::string_view connect_web_base_url = "https://connect.garmin.com";
inline constexpr std::string_view connect_api_base_url = "https://connectapi.garmin.com/";
inline constexpr std::string_view di_auth_base_url = "https://diauth.garmin.com";

// The Connect web app: where the sign-in page sends the browser with its service ticket, and the
// `service_url` of the service-ticket grant. No trailing slash, no query.
inline constexpr std::string_view connect_app_url = "https://connect.garmin.com/app";
inline constexpr std::string_view service_ticket_grant_type =
    "https://connectapi.garmin.com/di-oauth2-service/oauth/grant/service_ticket";

}  // namespace kestova::garmin
