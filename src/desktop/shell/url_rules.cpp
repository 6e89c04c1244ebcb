#include "desktop/shell/url_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestova::desktop::shell {
namespace {

constexpr std::array<std::string_view, 4> opener_prefixes = {"mailto:", "tel:", "http://", "https://"};

}  // namespace

bool is_app_page(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    const std::string_view rest = uri.substr(app_origin.size());
    // app://localhost.evil/ and app://localhost:8080/ are other origins.
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

std::string app_page_path(std::string_view uri) {
    // The min keeps substr from throwing when uri is shorter than the origin.
    std::string_view rest = uri.substr(std::min(uri.size(), app_origin.size()));
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest == "/") return "/index.html";
    return std::string(rest);
}

std::string_view url_scheme(std::string_view url) {
    const auto colon = url.find(':');
    // Refusing a colon at position 0 also guarantees that scheme.front() below has a character to
    // read.
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = url.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
    for (const char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return scheme;
}

std::expected<void, std::string> check_open_url(std::string_view url) {
    for (const auto prefix : opener_prefixes) {
        if (url.starts_with(prefix)) return {};
    }
    return std::unexpected("url not allowed: " + std::string(url_scheme(url)));
}

bool opens_externally(const LinkClick& click, std::string_view uri) {
    if (!click.link_clicked || click.button != 1 || click.alt || click.meta) return false;
    // A plain click on an ordinary link is not for the opener, whatever its URL.
    if (!click.new_window && !click.ctrl && !click.shift) return false;
    return check_open_url(uri).has_value();
}

}  // namespace kestova::desktop::shell
