// scripts/release packs and signs a build the way the Updater of an older version installs it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/update/release_tools.hpp"
#include "desktop/update/updater.hpp"
#include "fakes/fake_release_server.hpp"
#include "kestova/version.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop::update {
namespace {

// Runs the release script as a process of its own and feeds what it wrote through check, download
// and install. A change to the archive's layout, the manifest's fields or the signature that the
// Updater does not accept fails here.
TEST(ReleaseScript, MakesASignedArchiveAndManifestThatAnOlderVersionInstalls) {
    testing::TempDir dir;
    const testing::MinisignKeys keys(dir.path(), "maker");
    fakes::FakeReleaseServer server;

    // A build of this version.
    const auto build = dir / "build";
    std::filesystem::create_directory(build);
    const std::string module_name = fmt::format("kestova-desktop-{}.so", kestova::version);
    testing::write_file(build / "kestova", "#!/bin/sh\necho released\n");
    testing::write_file(build / module_name, "the module");
    const auto out = dir / "out";
    // The notes hold quotes and a line break, which the script has to escape for latest.json to
    // parse. run_tool throws when the script exits with a status other than 0, which ends the test
    // here.
    testing::run_tool({RELEASE_SCRIPT, "--build-dir", build.string(), "--pubkey", keys.public_file.string(), "--seckey",
                       keys.secret_file.string(), "--url-base", server.base_url() + "/quorrel", "--notes",
                       "Fixes \"quotes\"\nand lines", "--out", out.string()});

    const std::string archive_name = fmt::format("kestova-{}-linux-x86_64.tar.gz", kestova::version);
    const auto manifest = core::Json::parse(testing::read_file(out / "latest.json"));
    EXPECT_EQ(manifest.at("version"), kestova::version);
    EXPECT_EQ(manifest.at("notes"), "Fixes \"quotes\"\nand lines");
    EXPECT_EQ(manifest.at("platforms").at("linux-x86_64").at("url"), server.base_url() + "/quorrel/" + archive_name);
    server.serve("/quorrel/latest.json", 200, manifest.dump());
    // Served byte for byte as the script wrote it, because the signature covers these exact bytes.
    server.serve("/quorrel/" + archive_name, 200, testing::read_file(out / archive_name));

    // An installation of the version before.
    const auto app = dir / "app";
    std::filesystem::create_directory(app);
    testing::write_file(app / "kestova", "#!/bin/sh\necho old\n");
    UpdaterConfig config = default_updater_config();
    // An offer is made for a release newer than current_version; 0.0.1 puts this installation
    // behind the build just packed.
    config.current_version = "0.0.1";
    config.endpoint = server.base_url() + "/quorrel/latest.json";
    // The whole .pub file, its comment line included. The Updater's own tests pass just the key
    // line, so both forms have to work.
    config.public_key = keys.public_text();
    config.executable = app / "kestova";
    config.manifest_http.allow_loopback_http = true;
    config.download_http.allow_loopback_http = true;
    Updater updater(config);
    const auto offer = updater.check();
    ASSERT_TRUE(offer) << offer.error().text();
    ASSERT_TRUE(offer->is_object());
    EXPECT_EQ(offer->at("version"), kestova::version);
    const auto rid = offer->at("rid").get<std::int64_t>();
    ASSERT_TRUE(updater.download(rid));
    const auto installed = updater.install(rid);
    ASSERT_TRUE(installed) << installed.error().text();
    // write_file sets no execute bit, neither on the build's file nor on the old one, so a
    // successful run also shows that the installed file got one.
    EXPECT_EQ(testing::run_tool({(app / "kestova").string()}), "released\n");
    EXPECT_EQ(testing::read_file(app / module_name), "the module");
}

TEST(ReleaseScript, RefusesKeysThatAreNotAPair) {
    testing::TempDir dir;
    const testing::MinisignKeys keys(dir.path(), "maker");
    const testing::MinisignKeys other(dir.path(), "other");
    const auto build = dir / "build";
    std::filesystem::create_directory(build);
    // Both build files are there, so that a missing file is not what makes the script fail.
    testing::write_file(build / "kestova", "x");
    testing::write_file(build / fmt::format("kestova-desktop-{}.so", kestova::version), "y");
    EXPECT_THROW(testing::run_tool({RELEASE_SCRIPT, "--build-dir", build.string(), "--pubkey",
                                    other.public_file.string(), "--seckey", keys.secret_file.string(), "--url-base",
                                    "https://updates.example.com/quorrel/", "--out", (dir / "out").string()}),
                 std::runtime_error);
}

}  // namespace
}  // namespace kestova::desktop::update
