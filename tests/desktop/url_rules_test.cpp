/*
 * These tests pin the rules that decide what happens to a URL, calling plain functions on text and
 * click data with no window open. One group tells the app's own pages from other addresses and
 * turns such an address into an asset path. The other decides which URLs may be opened outside the
 * app, and which clicks lead there. The tests share no state, and their tables print the failing
 * row's URL or name.
 */
#include "desktop/shell/url_rules.hpp"

#include <gtest/gtest.h>

namespace kestova::desktop::shell {
namespace {

TEST(UrlRules, AppPagesAreExactlyThoseOfAppLocalhost) {
    struct Case {
        const char* uri;
        bool app;
    };
    const Case cases[] = {
        {"app://localhost/index.html", true},
        {"app://localhost/assets/index-1a2b.js", true},
        {"app://localhost", true},
        {"app://localhost/?x=1", true},
        {"app://localhost.evil.example/index.html", false},
        {"app://localhost:8080/index.html", false},
        {"app://other/index.html", false},
        {"APP://localhost/index.html", false},
        {"https://localhost/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_app_page(c.uri), c.app) << c.uri;
}

TEST(UrlRules, AppPagePathDropsQueryAndFragment) {
    EXPECT_EQ(app_page_path("app://localhost/index.html"), "/index.html");
    // An empty path and a lone slash both mean the index page. `/dashboard` below stays as it is:
    // no file is looked up here.
    EXPECT_EQ(app_page_path("app://localhost/"), "/index.html");
    EXPECT_EQ(app_page_path("app://localhost"), "/index.html");
    EXPECT_EQ(app_page_path("app://localhost/assets/a.js?v=2#top"), "/assets/a.js");
    EXPECT_EQ(app_page_path("app://localhost/dashboard"), "/dashboard");
}

TEST(UrlRules, OpenerAllowsOnlyMailTelephoneAndWebUrls) {
    struct Case {
        const char* url;
        const char* refusal;  // nullptr: allowed
    };
    // A refusal names what stands before the first colon, in its own spelling, or nothing when
    // there is no colon. `http:example.com` shows that a web URL needs its two slashes as well.
    const Case cases[] = {
        {"https://claude.ai/download", nullptr},
        {"http://example.com", nullptr},
        {"mailto:someone@example.com", nullptr},
        {"tel:+441234", nullptr},
        {"file:///etc/passwd", "url not allowed: file"},
        {"javascript:alert(1)", "url not allowed: javascript"},
        {"app://localhost/index.html", "url not allowed: app"},
        {"HTTPS://example.com", "url not allowed: HTTPS"},
        {"http:example.com", "url not allowed: http"},
        {"ftp://example.com", "url not allowed: ftp"},
        {"no scheme at all", "url not allowed: "},
        {"", "url not allowed: "},
    };
    for (const auto& c : cases) {
        const auto checked = check_open_url(c.url);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(checked.has_value()) << c.url;
        } else {
            ASSERT_FALSE(checked.has_value()) << c.url;
            EXPECT_EQ(checked.error(), c.refusal);
        }
    }
}

TEST(UrlRules, LinkClicksGoToTheOpenerAsTheLinkRuleSays) {
    const LinkClick blank{.link_clicked = true, .new_window = true, .button = 1};
    struct Case {
        const char* name;
        LinkClick click;
        const char* uri;
        bool external;
    };
    // A click goes out only with a new window, Ctrl or Shift, button 1, and neither Alt nor Meta.
    // The URL must also have a scheme the opener takes, so `blank` alone is not enough for a
    // `file:` link.
    const Case cases[] = {
        {"target _blank", blank, "https://claude.ai/download", true},
        {"ctrl click", {.link_clicked = true, .button = 1, .ctrl = true}, "https://example.com", true},
        {"shift click", {.link_clicked = true, .button = 1, .shift = true}, "mailto:a@b.c", true},
        {"plain click in the same window", {.link_clicked = true, .button = 1}, "https://example.com", false},
        {"alt held",
         {.link_clicked = true, .new_window = true, .button = 1, .alt = true},
         "https://example.com",
         false},
        {"meta held",
         {.link_clicked = true, .new_window = true, .button = 1, .meta = true},
         "https://example.com",
         false},
        {"middle button", {.link_clicked = true, .new_window = true, .button = 2}, "https://example.com", false},
        {"not a link click (window.open)", {.new_window = true, .button = 0}, "https://example.com", false},
        {"scheme the opener refuses", blank, "file:///etc/passwd", false},
        {"tel link", blank, "tel:+441234", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opens_externally(c.click, c.uri), c.external) << c.name;
}

}  // namespace
}  // namespace kestova::desktop::shell
