/*
 * Splits and rewrites URLs with libcurl's URL API. Both public functions work through CurlUrl,
 * which owns one handle for the length of the call and turns libcurl's result codes into a bool or
 * an optional, so a URL that libcurl refuses comes back as none.
 */
#include "garmin/url.hpp"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

namespace kestova::garmin {
namespace {

class CurlUrl {
public:
    // curl_url() returns null when memory runs out. The methods test for that, so parsing then
    // fails like a bad URL.
    CurlUrl() : handle_(curl_url()) {}
    ~CurlUrl() { curl_url_cleanup(handle_); }
    // A copy would free the same handle twice.
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;

    bool set(CURLUPart part, const std::string& value) {
        return handle_ != nullptr && curl_url_set(handle_, part, value.c_str(), 0) == CURLUE_OK;
    }
    // Passing null as the value makes libcurl remove the part.
    bool clear(CURLUPart part) { return handle_ != nullptr && curl_url_set(handle_, part, nullptr, 0) == CURLUE_OK; }
    std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
        char* text = nullptr;
        if (handle_ == nullptr || curl_url_get(handle_, part, &text, flags) != CURLUE_OK || text == nullptr) {
            return std::nullopt;
        }
        std::string out(text);
        // The text belongs to the caller of curl_url_get() and must be released with curl_free()
        // once copied.
        curl_free(text);
        return out;
    }

private:
    CURLU* handle_;
};

std::string lower(std::string text) {
    // Taken as unsigned char because std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view url) {
    CurlUrl parsed;
    if (!parsed.set(CURLUPART_URL, std::string(url))) {
        return std::nullopt;
    }
    UrlParts parts;
    parts.scheme = lower(parsed.get(CURLUPART_SCHEME).value_or(""));
    parts.host = lower(parsed.get(CURLUPART_HOST).value_or(""));
    // The flag fills in the scheme's port: an https URL without one gives 443, while an explicit
    // 8443 is kept.
    parts.port = parsed.get(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    parts.has_user = parsed.get(CURLUPART_USER).has_value();
    parts.has_password = parsed.get(CURLUPART_PASSWORD).has_value();
    parts.has_fragment = parsed.get(CURLUPART_FRAGMENT).has_value();
    parts.path = parsed.get(CURLUPART_PATH).value_or("/");
    return parts;
}

std::optional<std::string> with_path(std::string_view url, std::string_view path) {
    CurlUrl parsed;
    // The whole URL is set first, since the later steps replace or remove parts of it.
    if (!parsed.set(CURLUPART_URL, std::string(url)) || !parsed.set(CURLUPART_PATH, std::string(path)) ||
        !parsed.clear(CURLUPART_QUERY) || !parsed.clear(CURLUPART_FRAGMENT)) {
        return std::nullopt;
    }
    return parsed.get(CURLUPART_URL);
}

}  // namespace kestova::garmin
