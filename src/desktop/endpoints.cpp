/*
 * Assembles the production endpoint set from the shared host constants, with the app address as
 * the sign-in page's service parameter.
 */
#include "desktop/endpoints.hpp"

#include <fmt/format.h>

#include "garmin/hosts.hpp"

namespace kestova::desktop {

Endpoints production_endpoints() {
    // The path is appended directly to sso_base_url, so that constant must not end in a slash.
    return Endpoints{
        .sso_sign_in_url = fmt::format("{}/portal/sso/en-US/sign-in?clientId=GarminConnect&service={}",
                                       garmin::sso_base_url, garmin::connect_app_url),
        .connect_web_host = "connect.garmin.com",
        .di_auth_base_url = std::string(garmin::di_auth_base_url),
        .connect_api_base_url = std::string(garmin::connect_api_base_url),
        .allow_loopback_http = false,
    };
}

}  // namespace kestova::desktop
