#pragma once
// Which addresses the windows may show and the opener may hand to the system.
// - Window `main` shows only its own pages, app://localhost/...; it never navigates elsewhere.
// - The opener hands a URL to the system's default handler only when it begins with "mailto:",
//   "tel:", "http://" or "https://" (compared as written).
// - A link click in `main` goes to the opener when it is made with the primary button, without
//   Alt or Meta, on a link that opens a new window (target "_blank") or with Ctrl or Shift held,
//   and its URL passes the opener's rule. Every other navigation off app:// is refused.

#include <expected>
#include <string>
#include <string_view>

namespace kestova::desktop::shell {

inline constexpr std::string_view app_origin = "app://localhost";

// True for app://localhost itself and every path below it.
bool is_app_page(std::string_view uri);

// The URL path of an app page: "/index.html" for app://localhost/index.html?x#y; "/" is
// "/index.html". Only meaningful when is_app_page(uri).
std::string app_page_path(std::string_view uri);

// The scheme before the first ":", empty when the text has none.
std::string_view url_scheme(std::string_view url);

// Nothing when the opener may open `url`; else the rejection "url not allowed: <scheme>".
std::expected<void, std::string> check_open_url(std::string_view url);

struct LinkClick {
    bool link_clicked = false;  // the navigation comes from a click on a link
    bool new_window = false;    // the link opens a new window (target "_blank")
    unsigned button = 0;        // 1 is the primary button
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// Whether a navigation of `main` to `uri` made by `click` goes to the opener.
bool opens_externally(const LinkClick& click, std::string_view uri);

}  // namespace kestova::desktop::shell
