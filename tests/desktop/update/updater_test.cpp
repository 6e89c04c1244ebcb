/*
 * Drives the Updater against a local release server and a small installation in a temporary
 * folder, from the manifest check to the replaced executable. A check yields an offer with a
 * resource id, and download and install then take that id, in this order. The fixture publishes
 * signed archives and compares the installation before and after. Signature and archive faults are
 * expected from install, not from download, so the refusal tests let the download succeed first.
 * The last tests repeat the path over TLS with a certificate made for the test.
 */
#include "desktop/update/updater.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <fmt/format.h>

#include "desktop/update/release_tools.hpp"
#include "fakes/fake_release_server.hpp"
#include "platform/process_list.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop::update {
namespace {

using core::Json;
using testing::ArchiveMember;
using Type = ArchiveMember::Type;

const std::string old_program = "#!/bin/sh\necho 0.2.1\n";
const std::string new_program = "#!/bin/sh\necho 0.2.2\n";
// The explicit length keeps the constructor from stopping at the embedded NUL, after 13
// characters. The literal is split because the E would otherwise be read as a further hex digit of
// \x7f. Such bytes show that the module is handled as binary data, not as text.
const std::string new_module = std::string(
    "module 0.2.2 \0\x7f"
    "ELF",
    17);

std::vector<ArchiveMember> release_members() {
    return {{"kestova-desktop-0.2.2.so", new_module}, {"kestova", new_program}};
}

// Names without their folder, as a set, so that comparisons do not depend on the order of the
// directory listing. Hidden and temporary files are included, which is how the tests notice
// leftovers of an install.
std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// Keys are made once for the suite: minisign takes a moment per key.
struct UpdaterTest : ::testing::Test {
    // UpdaterHttpsTest inherits this function and the one below, so they run once more for that
    // suite, with new keys.
    static void SetUpTestSuite() {
        key_folder = new testing::TempDir();
        keys = new testing::MinisignKeys(key_folder->path(), "release");
        other_keys = new testing::MinisignKeys(key_folder->path(), "other");
    }
    static void TearDownTestSuite() {
        // The folder goes last, because both key pairs refer to files in it.
        delete other_keys;
        delete keys;
        delete key_folder;
    }
    static inline testing::TempDir* key_folder = nullptr;
    static inline testing::MinisignKeys* keys = nullptr;
    static inline testing::MinisignKeys* other_keys = nullptr;

    // Members are initialized in the order of declaration: install_folder needs dir, and
    // executable needs install_folder. GoogleTest builds a new fixture object per test, so no test
    // sees another one's files or server.
    testing::TempDir dir;
    std::filesystem::path install_folder = dir / "app";
    std::filesystem::path executable = install_folder / "kestova";
    fakes::FakeReleaseServer server;

    void SetUp() override {
        std::filesystem::create_directory(install_folder);
        testing::write_file(executable, old_program);
        // The old program gets mode 0700, as write_file alone would leave it without an execute
        // bit.
        std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    }

    // What the app is given, with loopback http allowed for the fake server.
    UpdaterConfig config() const {
        // current_version stays at its default, which the tests expect to be 0.2.1: they publish
        // 0.2.2 as the newer release. When the default changes, the versions in this file have to
        // follow.
        UpdaterConfig config = default_updater_config();
        config.endpoint = server.base_url() + "/quorrel/latest.json";
        // Just the "RW..." line of the public key file, without the comment line before it.
        config.public_key = keys->key_line();
        config.executable = executable;
        config.manifest_http.allow_loopback_http = true;
        config.download_http.allow_loopback_http = true;
        // The manifest and the archive have separate http settings, so limits and permissions have
        // to be set on both.
        config.manifest_http.timeout = std::chrono::seconds{5};
        config.download_http.timeout = std::chrono::seconds{5};
        return config;
    }

    // Publishes `archive` as release `version`, signed by `signer` unless a signature is given.
    void publish(const std::string& archive, const std::string& version = "0.2.2",
                 const testing::MinisignKeys* signer = nullptr, std::optional<std::string> signature = {}) {
        publish_on(server, archive, version, signer, std::move(signature));
    }
    // The parameter hides the fixture's own server, so the archive URL in the manifest points to
    // the server that was passed in, for example the TLS one.
    void publish_on(fakes::FakeReleaseServer& server, const std::string& archive, const std::string& version = "0.2.2",
                    const testing::MinisignKeys* signer = nullptr, std::optional<std::string> signature = {}) {
        // A given signature wins over signer, and without either the suite's release key signs.
        // sign() leaves its work files in dir, outside install_folder, so they do not show up in
        // names_in(install_folder).
        if (!signature) signature = (signer ? signer : keys)->sign(dir.path(), archive);
        server.serve("/quorrel/kestova.tar.gz", 200, archive);
        // The signature covers the archive alone; version, notes and date stand beside it in the
        // manifest. The paths are the same for each release, so publishing again replaces the
        // release before.
        server.serve("/quorrel/latest.json", 200,
                     Json{{"version", version},
                          {"notes", "Faster sync"},
                          {"pub_date", "2025-03-01T10:00:00Z"},
                          {"platforms",
                           {{"linux-x86_64",
                             {{"signature", *signature}, {"url", server.base_url() + "/quorrel/kestova.tar.gz"}}}}}}
                         .dump());
    }

    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed check the result is -1, and the caller goes on
    // with an id that stands for no offer.
    std::int64_t offered_rid(Updater& updater) {
        const auto offer = updater.check();
        EXPECT_TRUE(offer) << offer.error().text();
        EXPECT_TRUE(offer && offer->is_object());
        return offer && offer->is_object() ? offer->at("rid").get<std::int64_t>() : -1;
    }

    // Installing what is published fails with a text holding `error`, and changes nothing.
    void expect_install_refused(const std::string& name, std::string_view error) {
        // Taken before the Updater runs, so that expect_untouched can tell the original file from
        // a replacement.
        const auto before = platform::file_identity(executable).value();
        Updater updater(config());
        const auto rid = offered_rid(updater);
        // The download has to succeed even for a bad archive or signature; the refusal is expected
        // from install. An ASSERT here leaves this helper but not the calling test, so a loop over
        // cases goes on with the next one.
        ASSERT_TRUE(updater.download(rid)) << name;
        const auto installed = updater.install(rid);
        ASSERT_FALSE(installed) << name;
        // Looks for a part of the text, so a case may give the full message or just its telling
        // words.
        EXPECT_NE(installed.error().text().find(error), std::string::npos) << name << ": " << installed.error().text();
        expect_untouched(before);
    }

    // The installed program as it was: its bytes, its file, nothing beside it.
    void expect_untouched(const platform::FileIdentity& before) {
        EXPECT_EQ(testing::read_file(executable), old_program);
        // Catches a file replaced by another one with the same bytes, which the comparison above
        // would let pass.
        EXPECT_EQ(platform::file_identity(executable).value(), before);
        // Finds a module or temporary file that a refused install left behind.
        EXPECT_EQ(names_in(install_folder), std::set<std::string>{"kestova"});
    }
};

TEST_F(UpdaterTest, ANewerReleaseIsCheckedDownloadedVerifiedAndInstalled) {
    publish(testing::make_tar_gz(release_members()));
    Updater updater(config());
    const auto offer = updater.check();
    ASSERT_TRUE(offer) << offer.error().text();
    ASSERT_TRUE(offer->is_object());
    EXPECT_EQ(offer->at("version"), "0.2.2");
    EXPECT_EQ(offer->at("currentVersion"), "0.2.1");
    EXPECT_EQ(offer->at("date"), "2025-03-01T10:00:00Z");
    EXPECT_EQ(offer->at("body"), "Faster sync");
    EXPECT_EQ(offer->at("rawJson").at("platforms").at("linux-x86_64").at("url"),
              server.base_url() + "/quorrel/kestova.tar.gz");
    const auto rid = offer->at("rid").get<std::int64_t>();
    // The key order the page sees.
    std::vector<std::string> keys_in_order;
    // Relies on a Json type that keeps insertion order. With sorted keys the list would begin with
    // body and currentVersion instead of rid and version.
    for (const auto& item : offer->items())
        keys_in_order.push_back(item.key());
    EXPECT_EQ(keys_in_order, (std::vector<std::string>{"rid", "version", "currentVersion", "date", "body", "rawJson"}));

    ASSERT_TRUE(updater.download(rid));
    // Downloading writes nothing.
    EXPECT_EQ(names_in(install_folder), std::set<std::string>{"kestova"});

    // A running program keeps its open file: the old one is replaced, never written over.
    std::ifstream running(executable, std::ios::binary);
    // Nothing has been read from the stream before this call. It is read to its end further down
    // and must still give old_program: a rename leaves the opened file as it was, while writing
    // into it would show the new bytes.
    const auto installed = updater.install(rid);
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_EQ(names_in(install_folder), (std::set<std::string>{"kestova", "kestova-desktop-0.2.2.so"}));
    EXPECT_EQ(testing::read_file(install_folder / "kestova-desktop-0.2.2.so"), new_module);
    // Running the file checks its execute permission as well as its contents.
    EXPECT_EQ(testing::run_tool({executable.string()}), "0.2.2\n");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(running), {}), old_program);

    // The bytes went with the install.
    EXPECT_EQ(updater.install(rid).error().text(), "the update has not been downloaded");
    // One request for the manifest and one for the archive: install worked from the downloaded
    // bytes, and the repeated install did not fetch them again.
    EXPECT_EQ(server.requested_paths(), (std::vector<std::string>{"/quorrel/latest.json", "/quorrel/kestova.tar.gz"}));
}

// With 0.2.1 installed, the same version and an older one both give a successful result holding
// null, which callers have to tell apart from an error.
TEST_F(UpdaterTest, NoNewerReleaseIsNoUpdate) {
    for (const char* version : {"0.2.1", "0.1.0"}) {
        publish(testing::make_tar_gz(release_members()), version);
        Updater updater(config());
        const auto offer = updater.check();
        ASSERT_TRUE(offer) << offer.error().text();
        EXPECT_TRUE(offer->is_null()) << version;
    }
}

TEST_F(UpdaterTest, CheckFailuresAreClearTexts) {
    auto unconfigured = config();
    unconfigured.endpoint.clear();
    EXPECT_EQ(Updater(unconfigured).check().error().text(), "updates are not configured in this build");

    server.serve("/quorrel/latest.json", 404, "not here");
    EXPECT_EQ(Updater(config()).check().error().text(), "the update server answered HTTP 404 for the update manifest");

    // That is 1048577 bytes, one more than 1 MiB. The message shows that the size is what stops
    // the check, before the spaces are parsed as JSON.
    server.serve("/quorrel/latest.json", 200, std::string(1024 * 1024 + 1, ' '));
    EXPECT_EQ(Updater(config()).check().error().text(),
              "could not download the update manifest: the response body is too large");

    // A maintenance page sent with status 200 passes the status check and must be caught by the
    // parser.
    server.serve("/quorrel/latest.json", 200, "<html>maintenance</html>");
    EXPECT_EQ(Updater(config()).check().error().text(), "the update manifest is not valid: it is not JSON");
}

// A signed archive that install must refuse, with a part of the expected message in error.
struct BadRelease {
    const char* name;
    std::vector<ArchiveMember> members;
    const char* error;
};

// publish signs these archives with the right key, so the signature holds and the refusal comes
// from the check of the members.
TEST_F(UpdaterTest, AnArchiveOtherThanTheTwoSignedFilesInstallsNothing) {
    // In most cases a valid module comes first, so install may already have accepted one member
    // when it meets the bad one, and still nothing may remain. The folder is reported as
    // "kestova/" because libarchive ends folder names in a tar with a slash, so it does not match
    // the executable's name. The repeated member follows a complete pair, so reading must not stop
    // once both files are found.
    const std::vector<BadRelease> cases = {
        {"an extra member",
         {{"kestova-desktop-0.2.2.so", new_module}, {"kestova", new_program}, {"README", "x"}},
         "the update archive is not valid: unexpected member \"README\""},
        {"a path with ..",
         {{"kestova-desktop-0.2.2.so", new_module}, {"../kestova", new_program}},
         "the update archive is not valid: unexpected member \"../kestova\""},
        {"a folder part",
         {{"kestova-desktop-0.2.2.so", new_module}, {"bin/kestova", new_program}},
         "unexpected member"},
        {"a symlink member",
         {{"kestova-desktop-0.2.2.so", new_module}, {"kestova", "", Type::Symlink, "/bin/sh"}},
         "the update archive is not valid: member kestova is not a regular file"},
        {"a hard link member",
         {{"kestova-desktop-0.2.2.so", new_module}, {"kestova", "", Type::Hardlink, "kestova-desktop-0.2.2.so"}},
         "member kestova is not a regular file"},
        {"a folder of the executable's name",
         {{"kestova-desktop-0.2.2.so", new_module}, {"kestova", "", Type::Folder}},
         "unexpected member \"kestova/\""},
        {"a member twice",
         {{"kestova", new_program}, {"kestova-desktop-0.2.2.so", new_module}, {"kestova", "#!/bin/sh\n"}},
         "member kestova occurs twice"},
        {"the module of another version",
         {{"kestova-desktop-0.2.1.so", new_module}, {"kestova", new_program}},
         "unexpected member \"kestova-desktop-0.2.1.so\""},
        {"no module", {{"kestova", new_program}}, "member kestova-desktop-0.2.2.so is missing"},
        {"no executable", {{"kestova-desktop-0.2.2.so", new_module}}, "member kestova is missing"},
    };
    for (const auto& c : cases) {
        publish(testing::make_tar_gz(c.members));
        expect_install_refused(c.name, c.error);
    }
    // Just the start of the message is compared, as what follows it is the reason found while
    // reading.
    publish("plain text, not gzip");
    expect_install_refused("not an archive at all, though signed", "the update archive is not valid: ");
}

TEST_F(UpdaterTest, AnUnverifiedArchiveInstallsNothing) {
    const std::string archive = testing::make_tar_gz(release_members());
    std::string tampered = archive;
    // Flips a single bit in the middle and leaves the size unchanged, so a comparison of lengths
    // would not notice it.
    tampered[tampered.size() / 2] ^= 0x01;
    // Made from the archive before tampering. Left to itself, publish would sign the altered bytes
    // and the signature would match them.
    const std::string good_signature = keys->sign(dir.path(), archive);
    struct Case {
        const char* name;
        std::string served;
        std::string signature;
        const char* error;
    };
    // The second case has a genuine signature over the right bytes. It gets a message of its own
    // because a minisign signature carries the id of its key, which can be compared before the
    // contents are verified.
    const std::vector<Case> cases = {
        {"tampered archive", tampered, good_signature, "the update's signature does not match its contents"},
        {"another key", archive, other_keys->sign(dir.path(), archive), "the update is signed with another key"},
        {"garbage signature", archive, "not a signature", "the update signature is not a minisign signature"},
    };
    for (const auto& c : cases) {
        publish(c.served, "0.2.2", nullptr, c.signature);
        expect_install_refused(c.name, c.error);
    }
}

TEST_F(UpdaterTest, AFailedSwitchRemovesWhatTheInstallWrote) {
    publish(testing::make_tar_gz(release_members()));
    // The executable's place holds a folder with something in it: the final rename cannot happen.
    std::filesystem::remove(executable);
    // A file cannot be renamed over a folder, so this failure comes at the last step, after the
    // archive was accepted.
    std::filesystem::create_directory(executable);
    testing::write_file(executable / "inside", "x");
    Updater updater(config());
    const auto rid = offered_rid(updater);
    ASSERT_TRUE(updater.download(rid));
    const auto installed = updater.install(rid);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().text().starts_with("could not install the update: ")) << installed.error().text();
    // The one name left is the folder standing in the executable's place. The module and temporary
    // files written before the failed rename must be gone.
    EXPECT_EQ(names_in(install_folder), std::set<std::string>{"kestova"});
}

TEST_F(UpdaterTest, AModuleLeftByAnInterruptedInstallIsUsedOnlyWhenItIsTheSame) {
    publish(testing::make_tar_gz(release_members()));
    const auto module = install_folder / "kestova-desktop-0.2.2.so";
    // Five bytes, "modul", stand for a write that was cut off.
    testing::write_file(module, new_module.substr(0, 5));
    Updater updater(config());
    const auto rid = offered_rid(updater);
    ASSERT_TRUE(updater.download(rid));
    const auto refused = updater.install(rid);
    ASSERT_FALSE(refused);
    // "File exists" is the system's text for EEXIST: a module with other contents is reported and
    // neither overwritten nor removed, as the two comparisons below confirm.
    EXPECT_NE(refused.error().text().find("kestova-desktop-0.2.2.so: File exists"), std::string::npos);
    EXPECT_EQ(testing::read_file(executable), old_program);
    EXPECT_EQ(testing::read_file(module), new_module.substr(0, 5));

    testing::write_file(module, new_module);
    // Installs again without a new download: a failed install keeps the downloaded bytes, while a
    // successful one gives them up.
    ASSERT_TRUE(updater.install(rid));
    EXPECT_EQ(testing::read_file(executable), new_program);
}

TEST_F(UpdaterTest, HandlesAreKeptByResourceId) {
    const std::string good = testing::make_tar_gz(release_members());
    std::string tampered = good;
    tampered[tampered.size() / 2] ^= 0x01;
    publish(good);
    Updater updater(config());
    // No check has been made yet, so 7 is not a known id.
    EXPECT_EQ(updater.download(7).error().text(), "no update with resource id 7");
    EXPECT_EQ(updater.install(7).error().text(), "no update with resource id 7");
    updater.close(7);  // unknown: no error

    // Two checks of the same release give two handles, and downloading or closing one leaves the
    // other as it was.
    const auto first = offered_rid(updater);
    const auto second = offered_rid(updater);
    EXPECT_NE(first, second);
    EXPECT_EQ(updater.install(first).error().text(), "the update has not been downloaded");

    // A new download of a handle replaces its earlier bytes: the tampered ones are not installed.
    server.serve("/quorrel/kestova.tar.gz", 200, tampered);
    // Succeeds with altered bytes, since a download does not verify the signature.
    ASSERT_TRUE(updater.download(second));
    server.serve("/quorrel/kestova.tar.gz", 200, good);
    ASSERT_TRUE(updater.download(second));

    updater.close(first);
    EXPECT_EQ(updater.download(first).error().text(), fmt::format("no update with resource id {}", first));
    // Succeeds just when the second download took the place of the first: the tampered bytes would
    // fail the signature check.
    ASSERT_TRUE(updater.install(second));
    EXPECT_EQ(testing::read_file(executable), new_program);
}

TEST_F(UpdaterTest, ChecksFromManyThreadsGetHandlesOfTheirOwn) {
    publish(testing::make_tar_gz(release_members()));
    Updater updater(config());
    // Sized before the threads start, so the elements do not move while the threads write to them.
    // A thread writes to its own element, so the vector needs no lock.
    std::vector<std::int64_t> rids(8, 0);
    {
        // The inner block ends by destroying the jthreads, which joins them, so rids is complete
        // before it is read.
        std::vector<std::jthread> threads;
        for (auto& rid : rids)
            threads.emplace_back([&] { rid = offered_rid(updater); });
    }
    // A repeated id would leave fewer than 8 entries in the set.
    EXPECT_EQ(std::set<std::int64_t>(rids.begin(), rids.end()).size(), rids.size());
}

// What an installed app has: https only, the system's trust anchors.
TEST_F(UpdaterTest, AProductionUpdaterRefusesPlainHttp) {
    publish(testing::make_tar_gz(release_members()));
    auto production = default_updater_config();
    // The endpoint is the fake server's http address, while the rest of the configuration keeps
    // the default rules, without the loopback exception.
    production.endpoint = config().endpoint;
    production.public_key = keys->key_line();
    production.executable = executable;
    const auto offer = Updater(production).check();
    ASSERT_FALSE(offer);
    EXPECT_EQ(offer.error().text(), "could not download the update manifest: the URL scheme http is not allowed");
    // The scheme is refused before a request goes out, not after an answer.
    EXPECT_TRUE(server.requested_paths().empty());
}

struct UpdaterHttpsTest : UpdaterTest {
    // Has to be declared before tls, which takes the paths of the files made here. They lie in
    // dir, which the base class has already set up, and outside install_folder.
    testing::TestCertificate certificate{dir.path()};
    fakes::FakeReleaseServer tls{certificate.certificate, certificate.key};

    // Production rules, with the test certificate as the one trust anchor.
    UpdaterConfig tls_config() const {
        auto config = default_updater_config();
        config.endpoint = tls.base_url() + "/quorrel/latest.json";
        config.public_key = keys->key_line();
        config.executable = executable;
        // Set for both transfers: with the manifest's setting alone, the check would pass and the
        // download would fail on the certificate.
        config.manifest_http.ca_file = certificate.certificate.string();
        config.download_http.ca_file = certificate.certificate.string();
        return config;
    }
};

TEST_F(UpdaterHttpsTest, TheServersCertificateIsVerified) {
    publish_on(tls, testing::make_tar_gz(release_members()));
    auto system_trust = tls_config();
    // Without ca_file the system's trust anchors apply, and these do not include the self-signed
    // certificate.
    system_trust.manifest_http.ca_file.clear();
    const auto refused = Updater(system_trust).check();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("could not download the update manifest: "))
        << refused.error().text();
    EXPECT_NE(refused.error().text().find("certificate"), std::string::npos);
    // The handshake fails before an HTTP request is sent.
    EXPECT_TRUE(tls.requested_paths().empty());

    // The same server and release work once the certificate is trusted, so the refusal above was
    // about trust and nothing else.
    Updater updater(tls_config());
    const auto rid = offered_rid(updater);
    ASSERT_TRUE(updater.download(rid));
    ASSERT_TRUE(updater.install(rid));
    EXPECT_EQ(testing::read_file(executable), new_program);
}

TEST_F(UpdaterHttpsTest, RedirectsAreFollowedOnlyToHttps) {
    publish_on(tls, testing::make_tar_gz(release_members()));
    tls.serve("/mirror/latest.json", 200, "{}");
    auto moved = tls_config();
    moved.endpoint = tls.base_url() + "/old/quorrel/latest.json";
    // The redirect stays on https and is followed to the published manifest, so the check still
    // ends in an offer.
    tls.redirect("/old/quorrel/latest.json", 302, tls.base_url() + "/quorrel/latest.json");
    EXPECT_TRUE(Updater(moved).check().value().is_object());

    // To plain http: refused, the plain server never asked.
    server.serve("/quorrel/latest.json", 200, "{}");
    // Same start, but the target is now the plain server, which has an answer ready. If the
    // redirect were followed, the path would appear in its requested_paths.
    tls.redirect("/old/quorrel/latest.json", 301, server.base_url() + "/quorrel/latest.json");
    const auto refused = Updater(moved).check();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("could not download the update manifest: "))
        << refused.error().text();
    EXPECT_NE(refused.error().text().find("\"http\""), std::string::npos);
    EXPECT_TRUE(server.requested_paths().empty());

    // An archive URL of plain http, or one redirecting there, is refused too.
    publish_on(tls, testing::make_tar_gz(release_members()));
    // Replaces the archive's answer on the TLS server. The manifest still names an https URL, so
    // the check passes and the refusal falls to the download's own http settings.
    tls.redirect("/quorrel/kestova.tar.gz", 307, server.base_url() + "/quorrel/kestova.tar.gz");
    Updater updater(tls_config());
    const auto rid = offered_rid(updater);
    const auto download = updater.download(rid);
    ASSERT_FALSE(download);
    EXPECT_TRUE(download.error().text().starts_with("could not download the update: ")) << download.error().text();
    EXPECT_NE(download.error().text().find("\"http\""), std::string::npos);
    EXPECT_TRUE(server.requested_paths().empty());
}

}  // namespace
}  // namespace kestova::desktop::update
