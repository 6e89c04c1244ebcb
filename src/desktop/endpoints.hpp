#pragma once
// Where the desktop application reaches Garmin. The release module's entry point passes
// production_endpoints(); only the entry point of a test build substitutes loopback addresses,
// so no environment variable or argument of a release build changes them.

#include <string>

namespace kestova::desktop {

struct Endpoints {
    std::string sso_sign_in_url;       // the page the sign-in window opens
    std::string connect_web_host;      // the host of the ticket landing https://<host>/app...
    std::string di_auth_base_url;      // DI OAuth2 token service
    std::string connect_api_base_url;  // Connect API services
    bool allow_loopback_http = false;  // test builds only: plain http to loopback addresses
};

// Garmin's production addresses (garmin/hosts.hpp).
Endpoints production_endpoints();

}  // namespace kestova::desktop
