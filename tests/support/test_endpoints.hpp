#pragma once
// Garmin endpoints for test programs (the test build's desktop module, kestova-ipc), from
// environment variables that only those programs read:
//   KESTOVA_TEST_SSO_URL, KESTOVA_TEST_CONNECT_WEB_HOST, KESTOVA_TEST_DI_AUTH_URL,
//   KESTOVA_TEST_CONNECT_API_URL.
// A variable that is not set gives an address on loopback where nothing listens (port 2, which
// web views do not refuse as they refuse the discard port), so that a test program never
// reaches Garmin. Plain http is allowed, to loopback only.

#include <cstdlib>
#include <string>

#include "desktop/endpoints.hpp"

namespace kestova::testing {

inline std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

inline desktop::Endpoints endpoints_from_environment() {
    return desktop::Endpoints{
        .sso_sign_in_url = env_or("KESTOVA_TEST_SSO_URL", "http://127.0.0.1:2/portal/sso/en-US/sign-in"),
        .connect_web_host = env_or("KESTOVA_TEST_CONNECT_WEB_HOST", "127.0.0.1"),
        .di_auth_base_url = env_or("KESTOVA_TEST_DI_AUTH_URL", "http://127.0.0.1:2"),
        .connect_api_base_url = env_or("KESTOVA_TEST_CONNECT_API_URL", "http://127.0.0.1:2/"),
        .allow_loopback_http = true,
    };
}

}  // namespace kestova::testing
