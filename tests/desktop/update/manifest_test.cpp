#include "desktop/update/manifest.hpp"

#include <gtest/gtest.h>

namespace kestova::desktop::update {
namespace {

const SemVer running = parse_semver("0.2.1").value();

std::string manifest(const std::string& version, const std::string& rest = "") {
    return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2025-03-01T10:00:00Z","platforms":{)" +
           R"("windows-x86_64":{"url":"https://example.com/w.zip","signature":"sw"},)" +
           R"("linux-x86_64":{"url":"https://example.com/l.tar.gz","signature":"sl"}})" + rest + "}";
}

TEST(Manifest, ANewerReleaseIsOfferedWithThisPlatformsEntry) {
    const auto release = read_manifest(manifest("0.2.2", R"(,"extra":[1])"), running, "linux-x86_64");
    ASSERT_TRUE(release) << release.error().text();
    ASSERT_TRUE(*release);
    EXPECT_EQ((*release)->version, "0.2.2");
    EXPECT_EQ((*release)->notes, "Fixes");
    EXPECT_EQ((*release)->pub_date, "2025-03-01T10:00:00Z");
    EXPECT_EQ((*release)->url, "https://example.com/l.tar.gz");
    EXPECT_EQ((*release)->signature, "sl");
    EXPECT_EQ((*release)->raw.at("extra"), core::Json::parse("[1]"));
    // Notes and date may be absent or null.
    const auto bare =
        read_manifest(R"({"version":"1.0.0","notes":null,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
                      running, "linux-x86_64");
    ASSERT_TRUE(bare && *bare);
    EXPECT_EQ((*bare)->notes, std::nullopt);
    EXPECT_EQ((*bare)->pub_date, std::nullopt);
}

TEST(Manifest, TheSameOrAnOlderVersionIsNoUpdate) {
    for (const char* version : {"0.2.1", "0.2.0", "0.1.9", "0.2.1-rc.1", "0.2.1+rebuild"}) {
        const auto release = read_manifest(manifest(version), running, "linux-x86_64");
        ASSERT_TRUE(release) << version;
        EXPECT_FALSE(*release) << version;
    }
    // A platform this machine is not needs no entry for an old release, but a new one does.
    EXPECT_FALSE(read_manifest(manifest("0.2.0"), running, "linux-riscv64").value());
    EXPECT_EQ(read_manifest(manifest("0.2.2"), running, "linux-riscv64").error().text(),
              "release 0.2.2 has no build for linux-riscv64");
}

TEST(Manifest, MalformedManifestsAreClearErrors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "it is not JSON"},
        {"{", "it is not JSON"},
        {std::string(200, '[') + std::string(200, ']'), "it is not JSON"},
        {"[]", "it is not a JSON object"},
        {R"({"platforms":{}})", "\"version\" is missing"},
        {R"({"version":2,"platforms":{}})", "\"version\" is not a text"},
        {R"({"version":"0.3","platforms":{}})", "\"version\" \"0.3\" is not a semantic version"},
        {R"({"version":"0.3.0","notes":5,"platforms":{}})", "\"notes\" is not a text"},
        {R"({"version":"0.3.0","pub_date":{},"platforms":{}})", "\"pub_date\" is not a text"},
        {R"({"version":"0.3.0"})", "\"platforms\" is missing or not an object"},
        {R"({"version":"0.3.0","platforms":[]})", "\"platforms\" is missing or not an object"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":"x"}})", "the entry of linux-x86_64 is not an object"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "\"url\" is missing"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":1,"signature":"s"}}})", "\"url\" is not a text"},
        {R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u","signature":""}}})", "\"signature\" is missing"},
    };
    for (const auto& [body, detail] : cases) {
        const auto release = read_manifest(body, running, "linux-x86_64");
        ASSERT_FALSE(release) << body;
        EXPECT_EQ(release.error().text(), "the update manifest is not valid: " + detail) << body;
        EXPECT_EQ(release.error().kind(), core::AppError::Kind::Update);
    }
}

}  // namespace
}  // namespace kestova::desktop::update
