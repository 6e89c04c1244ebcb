#include "desktop/shell/asset_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestova::desktop::shell {
namespace {

TEST(AssetTable, TheEmbeddedFrontendHasItsPage) {
    const auto assets = embedded_assets();
    const Asset* index = assets.find("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mime_type, "text/html");
    const std::string text(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
    EXPECT_TRUE(text.starts_with("<!doctype html>"));
    EXPECT_NE(text.find("<title>Kestova</title>"), std::string::npos);
}

TEST(AssetTable, LookupIsByExactPath) {
    const auto assets = embedded_assets();
    for (const char* path : {"index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/missing.js", ""}) {
        EXPECT_EQ(assets.find(path), nullptr) << path;
    }
}

TEST(AssetTable, TheWindowIconsArePngsOfSeveralSizes) {
    const auto icons = window_icons();
    ASSERT_GE(icons.entries().size(), 6u);
    for (const auto& icon : icons.entries()) {
        EXPECT_EQ(icon.mime_type, "image/png") << icon.path;
        ASSERT_GE(icon.bytes.size(), 8u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(icon.bytes.data()), 4), "\x89PNG") << icon.path;
    }
    EXPECT_NE(icons.find("/icon-256.png"), nullptr);
}

}  // namespace
}  // namespace kestova::desktop::shell
