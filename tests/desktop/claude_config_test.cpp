/*
 * Follows Claude Desktop's config file through its whole cycle: load_claude_config reads it into a
 * ClaudeConfig, the test edits root, and write_claude_config puts it back through a backup and a
 * temporary file. The loaded config carries what the write needs later, namely the bytes first
 * read, the mark and line-end flags and the resolved target. Separate tests cover the comparison
 * of entries, the text layout and the error texts. The file tests share a fixture with its own
 * temporary folder and a fixed time, which makes the backup names predictable.
 */
#include "desktop/claude/config_file.hpp"

#include <gtest/gtest.h>

#include "config_files.hpp"
#include "desktop/claude/entries.hpp"
#include "platform/process.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop::claude {
namespace {

using core::Json;
using namespace test;
// Mode 0600, which is also what a config file gets when the write creates it.
constexpr auto private_mode = fs::perms::owner_read | fs::perms::owner_write;

// GoogleTest builds a new fixture for each test, so no files carry over between tests; cases
// looped within one test do share the folder.
class ClaudeConfigTest : public ::testing::Test {
protected:
    // The folder has to exist first, because a load whose parent folder is missing reports
    // claude_not_installed instead of an empty config.
    void SetUp() override { fs::create_directory(folder); }

    // Truncates what the previous case left at path, so a table can call this repeatedly.
    std::expected<ClaudeConfig, ConnectError> load_text(std::string_view bytes) {
        write_bytes(path, bytes);
        return load_claude_config(path);
    }

    // The suffix follows the time: "-2" gives claude_desktop_config.json.bak-20250102-030405-2,
    // and the default gives the name without a number.
    fs::path backup_path(std::string_view suffix = "") const {
        return folder / (std::string("claude_desktop_config.json.bak-") + backup_time_text + std::string(suffix));
    }
    // The name contains the process id, and the write runs inside the test process, so the test
    // can work it out beforehand.
    fs::path temporary_path() const {
        return folder / ("claude_desktop_config.json.garmin-tmp-" + std::to_string(platform::current_process_id()));
    }

    // Declaration order matters here: folder is initialised from dir, and path from folder.
    kestova::testing::TempDir dir;
    fs::path folder = dir / "Claude";
    fs::path path = folder / "claude_desktop_config.json";
    std::chrono::local_seconds now = fixed_clock().local_now();
};

TEST_F(ClaudeConfigTest, LoadReadsTextsAndRefusesWhatIsNotAConfig) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* root;  // compact; null when the load fails with `malformed`
        bool bom = false;
        bool newline = false;
        const char* malformed = nullptr;
    };
    // Brackets that match, 200 levels against the limit of 128. The top level is an array too, yet
    // the expected message is the one about nesting, so depth is judged before the kind of the top
    // level.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Blank text, including U+3000, U+00A0, U+0085 and U+2028, loads as an empty object, while
    // U+200B counts as content and fails to parse. Of equal keys the last value wins but the first
    // position stays, so a, b, a gives a:3 before b:2. The newline flag looks at the very last
    // byte: "{}" followed by a line feed and a space leaves it false. For a bad string the message
    // gives the position, here column 25 for the q after the backslash, and does not quote the
    // text.
    const Case cases[] = {
        {"empty", "", "{}"},
        {"blanks of Unicode", " \r\n\t\xe3\x80\x80\xc2\xa0\xc2\x85\xe2\x80\xa8\n", "{}", false, true},
        {"only a byte-order mark", "\xEF\xBB\xBF", "{}", true, false},
        {"mark and CRLF", "\xEF\xBB\xBF{\"a\": 1}\r\n", R"({"a":1})", true, true},
        {"key order of the file", "{\"z\": 1, \"a\": {\"y\": 2, \"b\": 3}}", R"({"z":1,"a":{"y":2,"b":3}})"},
        {"last of two equal keys", R"({"a": 1, "b": 2, "a": 3})", R"({"a":3,"b":2})"},
        {"no final line feed", "{}\n ", "{}", false, false},
        {"a lone byte", "{\"name\": \"caf\xe9\"}", nullptr, false, false, "the file is not UTF-8"},
        {"half a mark", "\xEF\xBB{}", nullptr, false, false, "the file is not UTF-8"},
        {"an encoded surrogate", "{\"a\": \"\xed\xa0\x80\"}", nullptr, false, false, "the file is not UTF-8"},
        {"an overlong slash", "{\"a\": \"\xc0\xaf\"}", nullptr, false, false, "the file is not UTF-8"},
        {"a zero-width space is no blank", "\xe2\x80\x8b", nullptr, false, false,
         "not valid JSON: syntax error while parsing value - invalid literal at line 1 column 1"},
        {"a secret in a bad string", "{\"env\": {\"KEY\": \"sk-123\\q\"}}", nullptr, false, false,
         "not valid JSON: syntax error while parsing value - invalid string: forbidden character after backslash "
         "at line 1 column 25"},
        {"text after the object", "{} x", nullptr, false, false,
         "not valid JSON: syntax error while parsing value - invalid literal; expected end of input at line 1 "
         "column 4"},
        {"a number too large", "{\"a\": 1e500}", nullptr, false, false,
         "not valid JSON: number overflow parsing '1e500'"},
        {"a missing value", R"({"mcpServers": {"a": }})", nullptr, false, false,
         "not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at "
         "line 1 column 22"},
        {"a trailing comma", "{\n  \"a\": 1,\n}", nullptr, false, false,
         "not valid JSON: syntax error while parsing object key - unexpected '}'; expected string literal at "
         "line 3 column 1"},
        {"nested too deep", deep, nullptr, false, false, "not valid JSON: nesting is deeper than 128 levels"},
        {"an array", "[]", nullptr, false, false, "the top level is not a JSON object"},
        {"a text", "\"{}\"", nullptr, false, false, "the top level is not a JSON object"},
        {"mcpServers null", R"({"mcpServers": null})", nullptr, false, false, "\"mcpServers\" is not an object"},
        {"mcpServers a list", R"({"mcpServers": [{}]})", nullptr, false, false, "\"mcpServers\" is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = load_text(c.bytes);
        // Rows that must fail have a null root, so they have to leave the loop before root is
        // compared.
        if (c.malformed) {
            ASSERT_FALSE(loaded);
            EXPECT_EQ(loaded.error(), ConnectError::malformed(c.malformed));
            continue;
        }
        ASSERT_TRUE(loaded) << loaded.error().display();
        EXPECT_EQ(core::to_compact_json(loaded->root), c.root);
        // These are the raw bytes, mark and line end included, although the mark is stripped
        // before parsing.
        EXPECT_EQ(loaded->loaded_bytes, c.bytes);
        EXPECT_EQ(loaded->had_bom, c.bom);
        EXPECT_EQ(loaded->ended_with_newline, c.newline);
        EXPECT_EQ(loaded->target_path, path);
    }
}

TEST_F(ClaudeConfigTest, LoadTellsAMissingFileFromMissingClaudeAndUnreadableFiles) {
    // A missing file in an existing folder is a successful load. Having no loaded_bytes sets it
    // apart from an empty file, whose loaded_bytes is an empty string.
    auto loaded = load_claude_config(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->loaded_bytes, std::nullopt);
    EXPECT_EQ(loaded->root, Json::object());

    EXPECT_EQ(load_claude_config(dir / "Nowhere" / "claude_desktop_config.json").error(),
              ConnectError::claude_not_installed());
    // A plain file where the folder should be counts as no folder, and so does a bare file name
    // without a parent path, as below.
    write_bytes(dir / "NotAFolder", "");
    EXPECT_EQ(load_claude_config(dir / "NotAFolder" / "claude_desktop_config.json").error(),
              ConnectError::claude_not_installed());
    EXPECT_EQ(load_claude_config("claude_desktop_config.json").error(), ConnectError::claude_not_installed());

    fs::create_directory(path);
    EXPECT_EQ(load_claude_config(path).error(), ConnectError::io(std::make_error_code(std::errc::is_a_directory)));
    // create_symlink fails on a name that is taken, so the folder has to go first.
    fs::remove(path);

    // A link whose target is gone is an error, unlike a missing file; it must not load as an empty
    // config.
    fs::create_symlink("gone.json", path);
    EXPECT_EQ(load_claude_config(path).error(),
              ConnectError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
}

TEST_F(ClaudeConfigTest, ClassifyRecognisesOursByTheArgumentAndComparesAsJson) {
    const fs::path exe = "/opt/kestova/kestova";
    struct Case {
        const char* servers;  // the "mcpServers" value; null: the key is absent
        EntryMatch match;
    };
    // An args array holding the exact text "--mcp-stdio" marks the entry as ours. It is then
    // Current if the whole entry equals the expected one in any key order, and Stale if anything
    // differs, such as an extra env, an extra "-v" or the case of one letter in command. Without
    // that element, as with "--mcp-stdio=1" or a plain string for args, it is Foreign even when
    // command matches.
    const Case cases[] = {
        {nullptr, EntryMatch::Absent},
        {R"({"other": {}})", EntryMatch::Absent},
        {R"({"kestova": {"command": "/opt/kestova/kestova", "args": ["--mcp-stdio"]}})", EntryMatch::Current},
        {R"({"kestova": {"args": ["--mcp-stdio"], "command": "/opt/kestova/kestova"}})", EntryMatch::Current},
        {R"({"kestova": {"command": "/opt/kestova/kestova", "args": ["--mcp-stdio"], "env": {}}})", EntryMatch::Stale},
        {R"({"kestova": {"command": "/opt/kestova/kestova", "args": ["--mcp-stdio", "-v"]}})", EntryMatch::Stale},
        {R"({"kestova": {"command": "/opt/Kestova/kestova", "args": ["--mcp-stdio"]}})", EntryMatch::Stale},
        {R"({"kestova": {"args": ["--mcp-stdio"]}})", EntryMatch::Stale},
        {R"({"kestova": {"command": "/opt/kestova/kestova"}})", EntryMatch::Foreign},
        {R"({"kestova": {"command": "/opt/kestova/kestova", "args": ["--mcp-stdio=1"]}})", EntryMatch::Foreign},
        {R"({"kestova": {"command": "/opt/kestova/kestova", "args": "--mcp-stdio"}})", EntryMatch::Foreign},
        {R"({"kestova": ["--mcp-stdio"]})", EntryMatch::Foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.servers ? c.servers : "no mcpServers");
        Json root = Json::object();
        // A null row leaves the key out altogether, which is a different input from "mcpServers":
        // null.
        if (c.servers) root["mcpServers"] = Json::parse(c.servers);
        EXPECT_EQ(classify_entry(root, "kestova", exe), c.match);
        // No row has an entry named "garmin", so the lookup goes by name and one of ours under
        // another name does not count.
        EXPECT_EQ(classify_entry(root, "garmin", {}), EntryMatch::Absent);
    }
    // The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD, so the entry can
    // still be written out as JSON.
    EXPECT_EQ(core::to_compact_json(mcp_server_entry("/a/b\xff")),
              "{\"command\":\"/a/b\xef\xbf\xbd\",\"args\":[\"--mcp-stdio\"]}");
}

TEST(SameJson, NumbersByKindTextsByBytesObjectsInAnyOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // An integer never equals a floating-point number, so 1 and 1.0 differ, while 1.5 and 1.50
    // parse to the same value. Escapes are already decoded by the parser, but no Unicode
    // normalisation takes place. A key holding null is not the same as a missing key.
    const Case cases[] = {
        {"1", "1", true},
        {"1", "1.0", false},
        {"-1", "-1", true},
        {"1", "-1", false},
        {"1.5", "1.50", true},
        {"\"\xc3\xa9\"", "\"e\xcc\x81\"", false},  // é composed and decomposed
        {"\"\\u00e9\"", "\"\xc3\xa9\"", true},
        {R"({"a": 1, "b": [1, 2]})", R"({"b": [1, 2], "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": null})", false},
        {"[1, 2]", "[2, 1]", false},
        {"[]", "{}", false},
        {"null", "false", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_json(Json::parse(c.a), Json::parse(c.b)), c.same) << c.a << " vs " << c.b;
        // Swapping the sides catches a comparison that walks the keys of one object and overlooks
        // extra ones in the other.
        EXPECT_EQ(same_json(Json::parse(c.b), Json::parse(c.a)), c.same) << c.b << " vs " << c.a;
    }
    // Built in code, 1 is a signed integer; read from a file, an unsigned one.
    EXPECT_TRUE(same_json(Json(1), Json::parse("1")));
}

TEST_F(ClaudeConfigTest, TextIsTheTwoSpaceLayoutWithTheFilesMarkAndLineEnd) {
    ClaudeConfig config;
    // Numbers are printed from their parsed value, not their spelling in the file: 1.50 comes out
    // as 1.5 and 1e100 as 1e+100. Empty arrays and objects stay on one line, and é is written as
    // UTF-8 while the control character keeps its escape.
    config.root = Json::parse(R"({"b": 1.50, "a": [], "o": {}, "n": [1, {"x": 1e100, "y": -2}, true, null],
                                 "t": "tab\tquote\" slash/ \u0001 é"})");
    const std::string body =
        "{\n"
        "  \"b\": 1.5,\n"
        "  \"a\": [],\n"
        "  \"o\": {},\n"
        "  \"n\": [\n"
        "    1,\n"
        "    {\n"
        "      \"x\": 1e+100,\n"
        "      \"y\": -2\n"
        "    },\n"
        "    true,\n"
        "    null\n"
        "  ],\n"
        "  \"t\": \"tab\\tquote\\\" slash/ \\u0001 \xc3\xa9\"\n"
        "}";
    EXPECT_EQ(config_text(config), body);
    // The two flags alone add the mark in front and one line feed at the end; the body between
    // them stays the same.
    config.had_bom = true;
    config.ended_with_newline = true;
    EXPECT_EQ(config_text(config), "\xEF\xBB\xBF" + body + "\n");
    // A default-constructed config has an empty object as root, not null, and both flags off.
    EXPECT_EQ(config_text(ClaudeConfig{}), "{}");
}

TEST_F(ClaudeConfigTest, WriteBacksUpInPlaceKeepsTheModeAndLeavesNoTemporaryFile) {
    // The second mode, 0640, is neither the 0600 of a new file nor the 0644 default of
    // write_bytes, so it can come only from the file being replaced.
    for (const auto mode : {private_mode, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Both rounds use the same time, so a backup left from the first would push the second one
        // to the "-2" name.
        fs::remove_all(folder);
        fs::create_directory(folder);
        write_bytes(path, "{\"a\": 1}", mode);
        auto config = load_claude_config(path);
        ASSERT_TRUE(config);
        config->root["b"] = 2;
        const auto written = write_claude_config(*config, now);
        ASSERT_TRUE(written) << written.error().display();
        EXPECT_EQ(*written, backup_path());
        EXPECT_EQ(read_bytes(path), "{\n  \"a\": 1,\n  \"b\": 2\n}");
        EXPECT_EQ(read_bytes(backup_path()), "{\"a\": 1}");
        EXPECT_EQ(mode_of(path), mode);
        EXPECT_EQ(mode_of(backup_path()), mode);
        // The exact set of names also proves that the temporary file is gone.
        EXPECT_EQ(names_in(folder),
                  (std::set<std::string>{"claude_desktop_config.json", backup_path().filename().string()}));
    }
}

TEST_F(ClaudeConfigTest, NewFileIsPrivateAndHasNoBackup) {
    auto config = load_claude_config(path);
    ASSERT_TRUE(config);
    config->root["mcpServers"] = Json::object();
    const auto written = write_claude_config(*config, now);
    ASSERT_TRUE(written);
    // Nothing was loaded, so there is nothing to back up; success then carries no path.
    EXPECT_EQ(*written, std::nullopt);
    EXPECT_EQ(read_bytes(path), "{\n  \"mcpServers\": {}\n}");
    EXPECT_EQ(mode_of(path), private_mode);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"claude_desktop_config.json"});
}

TEST_F(ClaudeConfigTest, BackupsOfOneSecondAreNumbered) {
    // The suffix doubles as the content of each backup. Numbering starts at 2, since the first
    // backup of a second has no number.
    for (const std::string_view suffix : {"", "-2", "-3"}) {
        const auto made = write_config_backup(path, suffix, private_mode, now);
        ASSERT_TRUE(made) << made.error().display();
        EXPECT_EQ(*made, backup_path(suffix));
        EXPECT_EQ(read_bytes(*made), suffix);
        EXPECT_EQ(mode_of(*made), private_mode);
    }
    // A dangling link under the next name is skipped too, never followed.
    fs::create_symlink(dir / "elsewhere", backup_path("-4"));
    EXPECT_EQ(write_config_backup(path, "5", private_mode, now), backup_path("-5"));
    // Writing through the link would have created this file.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

// Each failure after the load leaves the target's bytes, keeps the backup and removes the
// temporary file.
TEST_F(ClaudeConfigTest, FailuresAfterTheLoadKeepTheFile) {
    const std::string original = "{\"mcpServers\": {\"other\": {}}}\n";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // the file at the load; none: missing
        std::function<void(const fs::path& target, const fs::path& temporary)> meanwhile;
        ConnectError error;
        std::optional<std::string> after;  // the target's bytes afterwards
    };
    // The same-length rewrite shows that comparing sizes is not enough to notice a change. A
    // folder at the target yields no bytes from read_bytes, hence none in the last field. Removing
    // the temporary file leaves the rename without a source, which gives
    // no_such_file_or_directory.
    const Case cases[] = {
        {"Claude rewrites the file", original,
         [](const fs::path& target, const fs::path&) { write_bytes(target, "{\"theirs\": true}\n"); },
         ConnectError::changed_during_write(), "{\"theirs\": true}\n"},
        {"Claude rewrites it with the same length", original,
         [&](const fs::path& target, const fs::path&) { write_bytes(target, replace_all(original, "other", "OTHER")); },
         ConnectError::changed_during_write(), replace_all(original, "other", "OTHER")},
        {"the file vanishes", original, [](const fs::path& target, const fs::path&) { fs::remove(target); },
         ConnectError::changed_during_write(), std::nullopt},
        {"a file appears", std::nullopt, [](const fs::path& target, const fs::path&) { write_bytes(target, "{}"); },
         ConnectError::changed_during_write(), "{}"},
        {"a folder takes its place", original,
         [](const fs::path& target, const fs::path&) {
             fs::remove(target);
             fs::create_directory(target);
         },
         ConnectError::io(std::make_error_code(std::errc::is_a_directory)), std::nullopt},
        {"the rename fails", original, [](const fs::path&, const fs::path& temporary) { fs::remove(temporary); },
         ConnectError::io(std::make_error_code(std::errc::no_such_file_or_directory)), original},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without the earlier backup, so the name without a number is free again.
        fs::remove_all(folder);
        fs::create_directory(folder);
        if (c.before) write_bytes(path, *c.before);
        auto config = load_claude_config(path);
        ASSERT_TRUE(config);
        config->root["added"] = true;
        bool called = false;
        // The hook runs once the temporary file is complete and before it replaces the target,
        // which is the gap where another program could interfere. The checks come before
        // meanwhile, because one case deletes the temporary file.
        const WriteHooks hooks{[&](const fs::path& temporary) {
            called = true;
            EXPECT_EQ(temporary, temporary_path());
            EXPECT_EQ(read_bytes(temporary), config_text(*config));
            c.meanwhile(path, temporary);
        }};
        const auto written = write_claude_config(*config, now, hooks);
        // Without this, a write that failed before reaching the hook could pass for the failure
        // under test.
        EXPECT_TRUE(called);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
        EXPECT_EQ(read_bytes(path), c.after);
        EXPECT_FALSE(fs::exists(temporary_path()));
        // The backup outlives the failed write. When the file was missing at the load, both sides
        // are none.
        EXPECT_EQ(read_bytes(backup_path()), c.before);
    }
}

TEST_F(ClaudeConfigTest, ALeftoverTemporaryFileIsNotOurs) {
    write_bytes(path, "{}\n", private_mode);
    // Occupies the very name this process will use for its own temporary file.
    write_bytes(temporary_path(), "someone's", private_mode);
    auto config = load_claude_config(path);
    ASSERT_TRUE(config);
    config->root["added"] = true;
    const auto written = write_claude_config(*config, now);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), ConnectError::io(std::make_error_code(std::errc::file_exists)));
    EXPECT_EQ(written.error().display(), "File exists");
    EXPECT_EQ(read_bytes(path), "{}\n");
    // The write neither overwrites nor removes a file it did not create. The backup checked next
    // exists because it is made before the temporary file.
    EXPECT_EQ(read_bytes(temporary_path()), "someone's");
    EXPECT_EQ(read_bytes(backup_path()), "{}\n");
}

TEST_F(ClaudeConfigTest, ABackupThatCannotBeMadeStopsTheWrite) {
    // The backup's name is longer than a file name may be; the config's own name still fits.
    const fs::path long_path = folder / (std::string(240, 'c') + ".json");
    // The config's name has 245 bytes; ".bak-20250102-030405" adds 20 and makes 265, above the 255
    // that common file systems allow.
    write_bytes(long_path, "{}");
    auto config = load_claude_config(long_path);
    ASSERT_TRUE(config);
    config->root["added"] = true;
    const auto written = write_claude_config(*config, now);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), ConnectError::io(std::make_error_code(std::errc::filename_too_long)));
    EXPECT_EQ(read_bytes(long_path), "{}");
    EXPECT_EQ(names_in(folder), std::set<std::string>{long_path.filename().string()});
}

TEST_F(ClaudeConfigTest, ALinkedConfigIsWrittenAtItsTargetAndStaysALink) {
    fs::create_directory(dir / "dotfiles");
    const fs::path target = dir / "dotfiles" / "claude.json";
    write_bytes(target, "{\"a\": 1}", private_mode);
    // A relative link is resolved from the folder that holds it, here Claude, not from the working
    // directory.
    fs::create_symlink("../dotfiles/claude.json", path);

    auto config = load_claude_config(path);
    ASSERT_TRUE(config);
    // canonical also resolves links in the path of the temporary folder itself, so both sides
    // compare in the same form.
    EXPECT_EQ(config->target_path, fs::canonical(target));
    config->root["b"] = 2;
    const auto written = write_claude_config(*config, now);
    ASSERT_TRUE(written);
    // The backup takes the name and folder of the link's target, not those of the link.
    const fs::path backup = fs::canonical(dir / "dotfiles") / (std::string("claude.json.bak-") + backup_time_text);
    EXPECT_EQ(*written, backup);
    // symlink_status looks at the link itself. Renaming the temporary file onto path instead of
    // target_path would have turned the link into a plain file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(fs::read_symlink(path), "../dotfiles/claude.json");
    EXPECT_EQ(read_bytes(target), "{\n  \"a\": 1,\n  \"b\": 2\n}");
    EXPECT_EQ(read_bytes(backup), "{\"a\": 1}");
    EXPECT_EQ(mode_of(target), private_mode);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"claude_desktop_config.json"});
    EXPECT_EQ(names_in(dir / "dotfiles"), (std::set<std::string>{"claude.json", backup.filename().string()}));
}

TEST(ConnectErrorTexts, KindsAndDisplayTexts) {
    struct Case {
        ConnectError error;
        const char* kind;
        const char* display;
    };
    const Case cases[] = {
        {ConnectError::claude_not_installed(), "ClaudeNotInstalled",
         "Claude Desktop is not installed (its config folder does not exist)"},
        {ConnectError::malformed("the file is not UTF-8"), "Malformed",
         "The Claude Desktop config is not usable: the file is not UTF-8"},
        {ConnectError::name_taken("kestova"), "NameTaken",
         "An entry named \"kestova\" already exists and is not Kestova's"},
        {ConnectError::changed_during_write(), "ChangedDuringWrite",
         "The config changed while it was being written; nothing was overwritten"},
        {ConnectError::verify_failed(), "VerifyFailed", "The config was written but does not read back as connected"},
        {ConnectError::io(std::make_error_code(std::errc::permission_denied)), "Io", "Permission denied"},
        {ConnectError::unsuitable_exe("/Volumes/Kestova/kestova"), "UnsuitableExe",
         "The app is running from /Volumes/Kestova/kestova. Move it to the Applications folder and open it from "
         "there, then connect again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind_text(), c.kind);
        EXPECT_EQ(c.error.display(), c.display);
        // Json keeps insertion order, so comparing compact texts also fixes kind before message.
        EXPECT_EQ(core::to_compact_json(c.error.to_app_error().to_json()),
                  core::to_compact_json(Json{{"kind", c.kind}, {"message", c.display}}));
    }
}

}  // namespace
}  // namespace kestova::desktop::claude
