#pragma once
// URL parsing for the checks the Garmin clients make (libcurl's URL parser underneath).

#include <optional>
#include <string>
#include <string_view>

namespace kestova::garmin {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case; IPv6 in brackets
    std::string port;    // the explicit port, else the scheme's default
    bool has_user = false;
    bool has_password = false;
    bool has_fragment = false;
    std::string path;
};

std::optional<UrlParts> parse_url(std::string_view url);

// `url` with its path replaced by the absolute `path` (query and fragment dropped).
std::optional<std::string> with_path(std::string_view url, std::string_view path);

}  // namespace kestova::garmin
