/*
 * Checks the assets built into the program: the page, the scripts it needs, lookup by path, and
 * the window icons. named_scripts pulls script names out of a text, and the reachability test
 * applies it first to index.html and then to each script found, until no new name appears. Assets
 * are raw bytes, so text_of views them as characters without copying.
 */
#include "desktop/shell/asset_table.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>

namespace kestova::desktop::shell {
namespace {

std::string_view text_of(const Asset& asset) {
    return {reinterpret_cast<const char*>(asset.bytes.data()), asset.bytes.size()};
}

// The cast matters for bytes above 127, which may be negative as char and are undefined for
// isalnum.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_'; }

// The script files `text` names as `<prefix>NAME.js` followed by a quote or backtick: the page's
// own <script src="/assets/...">, and the chunks a script imports ("./NAME.js" beside it).
std::set<std::string> named_scripts(std::string_view text, std::string_view prefix) {
    std::set<std::string> names;
    // With prefix "/assets/", the text /assets/main-a1.js followed by a quote gives "main-a1", and
    // "main-a1.js" is stored. The search resumes one character after each match, so rejected
    // matches do not stop it.
    for (auto at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
        auto end = at + prefix.size();
        while (end < text.size() && is_name_char(text[end]))
            ++end;
        const auto name = text.substr(at + prefix.size(), end - at - prefix.size());
        const auto rest = text.substr(end);
        // The size check guards rest[3]. Requiring a quote or backtick there rejects names such as
        // "x.json" and "x.js.map"; the set removes duplicates.
        if (!name.empty() && rest.size() > 3 && rest.starts_with(".js") && std::string_view("\"'`").contains(rest[3])) {
            names.insert(std::string(name) + ".js");
        }
    }
    return names;
}

TEST(AssetTable, TheEmbeddedFrontendHasItsPage) {
    const auto assets = embedded_assets();
    const Asset* index = assets.find("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mime_type, "text/html");
    const std::string text(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
    EXPECT_TRUE(text.starts_with("<!doctype html>"));
    EXPECT_NE(text.find("<title>Kestova</title>"), std::string::npos);
}

// Every script the page reaches, the one index.html names and any chunk a script imports, must be
// served as JavaScript: a module script of another type is refused.
TEST(AssetTable, EveryScriptThePageReachesIsEmbeddedAsJavaScript) {
    // The placeholder page names no script, so the count of one below would fail for it.
    if (!KESTOVA_UI_EMBEDDED) GTEST_SKIP() << "this build embeds the placeholder page, which has no script";
    const auto assets = embedded_assets();
    const Asset* index = assets.find("/index.html");
    ASSERT_NE(index, nullptr);
    std::set<std::string> pending = named_scripts(text_of(*index), "/assets/");
    ASSERT_EQ(pending.size(), 1u) << "index.html names one entry script";
    std::set<std::string> reached;
    while (!pending.empty()) {
        const std::string name = *pending.begin();
        pending.erase(pending.begin());
        // Scripts may import one another, so a name already reached is skipped; without this a
        // cycle would never end.
        if (!reached.insert(name).second) continue;
        const Asset* script = assets.find("/assets/" + name);
        ASSERT_NE(script, nullptr) << name;
        EXPECT_EQ(script->mime_type, "text/javascript") << name;
        for (const auto& next : named_scripts(text_of(*script), "./")) {
            if (!reached.contains(next)) pending.insert(next);
        }
    }
}

TEST(AssetTable, LookupIsByExactPath) {
    const auto assets = embedded_assets();
    // These near misses show that lookup adds no leading slash, ignores no trailing one and does
    // not fold case.
    for (const char* path : {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/missing.js", ""}) {
        EXPECT_EQ(assets.find(path), nullptr) << path;
    }
}

TEST(AssetTable, TheWindowIconsArePngsOfSeveralSizes) {
    const auto icons = window_icons();
    ASSERT_GE(icons.entries().size(), 6u);
    for (const auto& icon : icons.entries()) {
        EXPECT_EQ(icon.mime_type, "image/png") << icon.path;
        // Guards the read of the first four bytes below, which must be the start of the PNG
        // signature.
        ASSERT_GE(icon.bytes.size(), 8u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.bytes.data()), 4), "\x89PNG") << icon.path;
    }
    EXPECT_NE(icons.find("/icon-256.png"), nullptr);
}

}  // namespace
}  // namespace kestova::desktop::shell
