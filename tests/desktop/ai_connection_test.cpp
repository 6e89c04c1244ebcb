/*
 * Checks connecting, disconnecting and reporting on the Claude Desktop config with real files in
 * temporary folders. A table gives the config's bytes, its status, and the answer and bytes
 * expected from each operation; ConfigCase lays a row out, runs the operation through check, then
 * runs it again to see that a settled file is left alone. StatusTest finds its paths through the
 * XDG variables and adds a real database, while the remaining tests cover synced data, the
 * executable's location, the snippet and the read-back after a write. Paths are known only at run
 * time, so expected texts carry @EXE@ and @BACKUP@, which are replaced before writing or
 * comparing.
 */
#include "desktop/ai_connection.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "config_files.hpp"
#include "core/utf8.hpp"
#include "db/store.hpp"
#include "db/table.hpp"
#include "mcp/mcp_fixture.hpp"
#include "platform/files.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop {
namespace {

using core::Json;
using kestova::testing::ScopedEnv;
using kestova::testing::TempDir;
using namespace test;

// Mode 0600, which a newly created config must get; shared_mode is 0644. An existing file must
// keep whichever mode it had.
constexpr auto private_mode = fs::perms::owner_read | fs::perms::owner_write;
constexpr auto shared_mode = private_mode | fs::perms::group_read | fs::perms::others_read;

// A stable executable for the entries: this test program itself.
fs::path test_exe() {
    // Looked up once; value() throws if the path cannot be found, so no test goes on with an empty
    // path.
    static const fs::path exe = platform::current_executable().value();
    return exe;
}

// Success and error both become one JSON line, so a single string comparison covers either
// outcome.
std::string compact(const core::Result<Json>& result) {
    return core::to_compact_json(result ? *result : result.error().to_json());
}

// The product entry as it stands inside "mcpServers".
const std::string entry =
    "    \"kestova\": {\n"
    "      \"command\": \"@EXE@\",\n"
    "      \"args\": [\n"
    "        \"--mcp-stdio\"\n"
    "      ]\n"
    "    }";
// Built from `entry`, so it must stay below it: globals of one file are initialised in the order
// they are written.
const std::string only_entry = "{\n  \"mcpServers\": {\n" + entry + "\n  }\n}";

// The j delimiter is needed because the message itself contains a closing parenthesis followed by
// a quote, which would end a plain raw string.
constexpr auto not_installed =
    R"j({"kind":"ClaudeNotInstalled","message":"Claude Desktop is not installed (its config folder does not exist)"})j";
constexpr auto name_taken =
    R"({"kind":"NameTaken","message":"An entry named \"kestova\" already exists and is not Kestova's"})";
// Besides being an expected answer, this is what check compares against to decide whether a backup
// file must exist.
constexpr auto with_backup = R"({"backupPath":"@BACKUP@"})";
// Means success without a backup: either there was no file to save, or nothing had to change. The
// repeat calls in the tests rely on the second meaning.
constexpr auto no_backup = R"({"backupPath":null})";

// What stands at the config's path: a regular file or nothing, no Claude folder at all, a link to
// a file in another folder, or a directory.
enum class Layout { File, NoClaudeFolder, Symlink, Folder };

// The answer and the file left by one operation. Absent bytes mean "unchanged", which is not the
// same as an empty string: for a config that did not exist, they mean it still must not.
struct Outcome {
    const char* answer;                // compact JSON; @BACKUP@ is the backup's path
    std::optional<std::string> bytes;  // the file afterwards; none: as it was
};

// One starting state with the results of both operations. Connect and disconnect each start from
// `file` in a fresh folder, so `disconnect` does not describe undoing `connect`.
struct Case {
    const char* name;
    std::optional<std::string> file;  // the config's bytes; none: no file
    const char* status;               // the "claude" status before
    Outcome connect;
    Outcome disconnect;
    Layout layout = Layout::File;
    // Given to the laid-out file, then expected on both the rewritten file and its backup.
    fs::perms mode = shared_mode;
};

// Uses four-space indents, inline arrays and the number 1.50, so the connected text shows what a
// rewrite normalises.
const std::string other_servers =
    "{\n"
    "    \"globalShortcut\": \"Ctrl+Space\",\n"
    "    \"mcpServers\": {\n"
    "        \"files\": {\"command\": \"npx\", \"args\": [\"-y\", \"server-filesystem\"], \"env\": {\"API_KEY\": "
    "\"sk-123\"}}\n"
    "    },\n"
    "    \"scale\": 1.50\n"
    "}\n";
const std::string other_servers_files =
    "    \"files\": {\n"
    "      \"command\": \"npx\",\n"
    "      \"args\": [\n"
    "        \"-y\",\n"
    "        \"server-filesystem\"\n"
    "      ],\n"
    "      \"env\": {\n"
    "        \"API_KEY\": \"sk-123\"\n"
    "      }\n"
    "    }";
// The rewrite keeps key order and the final line feed, puts the new entry after the existing
// servers, indents by two spaces and prints 1.50 as 1.5.
const std::string other_servers_connected = "{\n  \"globalShortcut\": \"Ctrl+Space\",\n  \"mcpServers\": {\n" +
                                            other_servers_files + ",\n" + entry + "\n  },\n  \"scale\": 1.5\n}\n";

// The "garmin" entry counts as ours because its args are --mcp-stdio, whatever its command.
// Connecting removes it and appends the new entry after "other".
const std::string legacy_ours =
    R"({"mcpServers": {"garmin": {"command": "/old/garmin-sync", "args": ["--mcp-stdio"]}, "other": {"command": "x"}}})";
const std::string other_x = "    \"other\": {\n      \"command\": \"x\"\n    }";

// Same name, but its args are "serve", so it belongs to someone else and must survive both
// operations.
const std::string legacy_foreign = R"({"mcpServers": {"garmin": {"command": "garmin-mcp", "args": ["serve"]}}})";
const std::string garmin_foreign =
    "    \"garmin\": {\n      \"command\": \"garmin-mcp\",\n      \"args\": [\n        \"serve\"\n      ]\n    }";

// An outdated entry under the current name is replaced where it stands, so it stays between "a"
// and "z" instead of moving to the end.
const std::string stale_in_middle =
    R"({"mcpServers": {"a": {}, "kestova": {"command": "/opt/old/kestova", "args": ["--mcp-stdio"]}, "z": {}}})";

// After connecting, the byte-order mark remains while CRLF becomes LF. Numbers keep their type:
// 1.0 stays 1.0, 2.50e1 becomes 25.0 and 7 stays an integer.
const std::string bom_crlf = "\xEF\xBB\xBF{\r\n  \"theme\": \"dark\",\r\n  \"n\": [1.0, 2.50e1, 7]\r\n}\r\n";
const std::string bom_crlf_connected =
    "\xEF\xBB\xBF{\n  \"theme\": \"dark\",\n  \"n\": [\n    1.0,\n    25.0,\n    7\n  ],\n  \"mcpServers\": {\n" +
    entry + "\n  }\n}\n";

// Some rules these rows fix: a legacy entry of ours makes the status Stale even beside a current
// one; a command that is not a string, such as 7, is recorded as ""; a blank or empty file is
// treated as an empty object but still backed up; a malformed file is answered with an error and
// left untouched. Disconnecting removes current and legacy entries alike, leaving an empty
// "mcpServers" if nothing else was there.
const Case cases[] = {
    {"no Claude folder",
     std::nullopt,
     R"({"kind":"ClaudeNotInstalled"})",
     {not_installed, {}},
     {not_installed, {}},
     Layout::NoClaudeFolder},
    {"no file", std::nullopt, R"({"kind":"NotConnected"})", {no_backup, only_entry}, {no_backup, {}}},
    {"other servers, private",
     other_servers,
     R"({"kind":"NotConnected"})",
     {with_backup, other_servers_connected},
     {no_backup, {}},
     Layout::File,
     private_mode},
    {"a legacy entry of ours",
     legacy_ours,
     R"({"kind":"Stale","recordedCommand":"/old/garmin-sync"})",
     {with_backup, "{\n  \"mcpServers\": {\n" + other_x + ",\n" + entry + "\n  }\n}"},
     {with_backup, "{\n  \"mcpServers\": {\n" + other_x + "\n  }\n}"}},
    {"someone else's garmin",
     legacy_foreign,
     R"({"kind":"NotConnected"})",
     {with_backup, "{\n  \"mcpServers\": {\n" + garmin_foreign + ",\n" + entry + "\n  }\n}"},
     {no_backup, {}}},
    {"someone else's kestova",
     R"({"mcpServers": {"kestova": {"command": "kestova-other", "args": ["run"]}}})",
     R"({"kind":"NameTaken"})",
     {name_taken, {}},
     {name_taken, {}}},
    {"ours with its keys in another order",
     R"({"mcpServers": {"kestova": {"args": ["--mcp-stdio"], "command": "@EXE@"}}})",
     R"({"kind":"Connected"})",
     {no_backup, {}},
     {with_backup, "{\n  \"mcpServers\": {}\n}"}},
    {"ours and a legacy entry of ours",
     R"({"mcpServers": {"garmin": {"command": 7, "args": ["--mcp-stdio"]}, "kestova": {"command": "@EXE@", "args": ["--mcp-stdio"]}}})",
     R"({"kind":"Stale","recordedCommand":""})",
     {with_backup, only_entry},
     {with_backup, "{\n  \"mcpServers\": {}\n}"}},
    {"ours for another copy, in the middle",
     stale_in_middle,
     R"({"kind":"Stale","recordedCommand":"/opt/old/kestova"})",
     {with_backup, "{\n  \"mcpServers\": {\n    \"a\": {},\n" + entry + ",\n    \"z\": {}\n  }\n}"},
     {with_backup, "{\n  \"mcpServers\": {\n    \"a\": {},\n    \"z\": {}\n  }\n}"}},
    {"ours without a command",
     R"({"mcpServers": {"kestova": {"command": "", "args": ["--mcp-stdio"]}}})",
     R"({"kind":"Stale","recordedCommand":""})",
     {with_backup, only_entry},
     {with_backup, "{\n  \"mcpServers\": {}\n}"}},
    {"byte-order mark and CRLF",
     bom_crlf,
     R"({"kind":"NotConnected"})",
     {with_backup, bom_crlf_connected},
     {no_backup, {}}},
    {"blank",
     " \r\n\t\xe3\x80\x80\xc2\xa0\n",
     R"({"kind":"NotConnected"})",
     {with_backup, only_entry + "\n"},
     {no_backup, {}}},
    {"empty", "", R"({"kind":"NotConnected"})", {with_backup, only_entry}, {no_backup, {}}},
    {"invalid JSON",
     R"({"mcpServers": {"a": }})",
     R"({"kind":"Malformed","reason":"not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column 22"})",
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column 22"})",
      {}},
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: not valid JSON: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal at line 1 column 22"})",
      {}}},
    {"not UTF-8",
     "{\"name\": \"caf\xe9\"}",
     R"({"kind":"Malformed","reason":"the file is not UTF-8"})",
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: the file is not UTF-8"})", {}},
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: the file is not UTF-8"})", {}}},
    {"mcpServers null",
     R"({"mcpServers": null})",
     R"({"kind":"Malformed","reason":"\"mcpServers\" is not an object"})",
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: \"mcpServers\" is not an object"})",
      {}},
     {R"({"kind":"Malformed","message":"The Claude Desktop config is not usable: \"mcpServers\" is not an object"})",
      {}}},
    {"a symlink to the dotfiles",
     legacy_ours,
     R"({"kind":"Stale","recordedCommand":"/old/garmin-sync"})",
     {with_backup, "{\n  \"mcpServers\": {\n" + other_x + ",\n" + entry + "\n  }\n}"},
     {with_backup, "{\n  \"mcpServers\": {\n" + other_x + "\n  }\n}"},
     Layout::Symlink,
     private_mode},
    {"a folder in the file's place",
     std::nullopt,
     R"({"kind":"Malformed","reason":"Is a directory"})",
     {R"({"kind":"Io","message":"Is a directory"})", {}},
     {R"({"kind":"Io","message":"Is a directory"})", {}},
     Layout::Folder},
};

// GoogleTest finds this by argument-dependent lookup, so it must share Case's namespace. Without
// it, a failure would print the parameter's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// GoogleTest builds a new fixture for each test, so every row and operation gets its own folder.
class ConfigCase : public ::testing::TestWithParam<Case> {
protected:
    // Lays out the Claude folder of the case; gives the file that holds the config's bytes.
    fs::path lay_out(const Case& c) {
        // Nothing is created here, but the path is still returned so that check can confirm it
        // stays absent.
        if (c.layout == Layout::NoClaudeFolder) return config;
        fs::create_directory(dir / "Claude");
        fs::path file = config;
        if (c.layout == Layout::Folder) fs::create_directory(config);
        // The link's target is relative and resolves from the Claude folder. The returned path is
        // the target's, so bytes, mode, backup and stray files are checked in dotfiles, where the
        // write must land.
        if (c.layout == Layout::Symlink) {
            fs::create_directory(dir / "dotfiles");
            file = dir / "dotfiles" / "claude.json";
            fs::create_symlink("../dotfiles/claude.json", config);
        }
        // Rows without bytes write nothing: the file is then missing, or a folder stands in its
        // place.
        if (c.file) write_bytes(file, replace_all(*c.file, "@EXE@", test_exe().string()), c.mode);
        return file;
    }

    std::string status() const { return core::to_compact_json(claude_connection_status(config, test_exe()).to_json()); }

    // Snapshots the laid-out folder, runs the operation once and compares bytes, names and modes.
    // `run` is a callable so that the operation starts only after the snapshot and the status
    // check.
    void check(const Case& c, const Outcome& expected, const std::function<core::Result<Json>()>& run) {
        const fs::path file = lay_out(c);
        const auto before = read_bytes(file);
        const std::set<std::string> names_before = names_in(file.parent_path());
        // A wrong starting status ends this check before the operation runs, since the later
        // comparisons would mean little.
        ASSERT_EQ(status(), c.status);

        const auto answer = run();
        // The fixture's clock stands still, so the time in the backup's name is known in advance.
        // The backup lies beside the real file, which for a link is claude.json in dotfiles.
        const fs::path backup = file.parent_path() / (file.filename().string() + ".bak-" + backup_time_text);
        const bool backed_up = std::string_view(expected.answer) == with_backup;
        EXPECT_EQ(compact(answer), replace_all(expected.answer, "@BACKUP@", backup.string()));

        // Without expected bytes the file must equal its earlier state, which may be no file at
        // all.
        const auto after =
            expected.bytes ? std::optional(replace_all(*expected.bytes, "@EXE@", test_exe().string())) : before;
        EXPECT_EQ(read_bytes(file), after);
        std::set<std::string> names = names_before;
        // Inserting a name already present changes nothing, so this matters only when the
        // operation created the file.
        if (after) names.insert(file.filename().string());
        if (backed_up) names.insert(backup.filename().string());
        EXPECT_EQ(names_in(file.parent_path()), names);  // no temporary file, no other backup
        if (backed_up) {
            // The backup must hold the bytes from before the change and be no more readable than
            // the original.
            EXPECT_EQ(read_bytes(backup), before);
            EXPECT_EQ(mode_of(backup), c.mode);
        }
        if (after) {
            // A rewritten file keeps its mode; one created by the operation is private.
            EXPECT_EQ(mode_of(file), before ? c.mode : private_mode);
        }
        // The link must survive: renaming a new file onto the config path itself would have
        // replaced it with a regular file.
        if (c.layout == Layout::Symlink) {
            EXPECT_EQ(fs::read_symlink(config), "../dotfiles/claude.json");
        }
        if (c.layout == Layout::NoClaudeFolder) {
            EXPECT_EQ(names_in(dir.path()), std::set<std::string>{});
        }
    }

    // `config` is initialised from `dir`, and members are initialised in declaration order, so
    // `dir` comes first.
    TempDir dir;
    fs::path config = dir / "Claude" / "claude_desktop_config.json";
    core::FakeClock clock = fixed_clock();
};

TEST_P(ConfigCase, Connect) {
    check(GetParam(), GetParam().connect, [&] { return connect_claude_desktop(test_exe(), config, clock); });
    // On a second run an answer without a backup means there was nothing left to write, so the
    // status must be Connected. Rows that end in an error answer with that error again and skip
    // this. For "no file", the first call creates the config and the second leaves it.
    if (compact(connect_claude_desktop(test_exe(), config, clock)) == no_backup) {
        EXPECT_EQ(status(), R"({"kind":"Connected"})");
    }
}

TEST_P(ConfigCase, Disconnect) {
    check(GetParam(), GetParam().disconnect, [&] { return disconnect_claude_desktop(config, clock); });
    // The same repeat check: once disconnecting has nothing to remove, the status must be
    // NotConnected, even where someone else's "garmin" remains.
    if (compact(disconnect_claude_desktop(config, clock)) == no_backup) {
        EXPECT_EQ(status(), R"({"kind":"NotConnected"})");
    }
}

// Test names may hold only letters, digits and underscores, so "someone else's garmin" becomes
// "someone_else_s_garmin". Case names must stay distinct after this replacement. The cast keeps
// isalnum away from negative values, for which it is undefined.
INSTANTIATE_TEST_SUITE_P(Files, ConfigCase, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char c : std::string_view(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Through the real XDG folders, as the app finds them.
class StatusTest : public ::testing::Test {
protected:
    // Both paths are looked up anew on each call, so a test can change the environment between
    // calls.
    core::Result<Json> overview() const {
        return ai_connection_status(test_exe(), claude::claude_config_path(), db::database_path());
    }

    // The overview's compact text for the "claude" status and hasData.
    static std::string expected(std::string_view claude, bool has_data, std::string_view exe_problem = "null") {
        const std::string snippet =
            replace_all("{\n  \"mcpServers\": {\n" + entry + "\n  }\n}", "@EXE@", test_exe().string());
        // Doubled braces are literal ones for fmt. `claude` and `exe_problem` are inserted as
        // ready JSON, while the command and snippet are quoted and escaped first.
        return fmt::format(
            R"({{"claude":{},"entryName":"kestova","command":{},"exeProblem":{},"hasData":{},"snippet":{}}})", claude,
            core::to_compact_json(Json(test_exe().string())), exe_problem, has_data,
            core::to_compact_json(Json(snippet)));
    }

    // Declared first because the environment values and the database path below are built from it.
    TempDir dir;
    ScopedEnv config_home{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv data_home{"XDG_DATA_HOME", (dir / "data").string()};
    // Has to match what db::database_path() derives from XDG_DATA_HOME; otherwise rows written
    // here would not show up as hasData.
    fs::path database = dir / "data" / "app.morvane.desktop" / "garmin.db";
    core::FakeClock clock = fixed_clock();
};

// One story in which each step builds on the files left by the one before, so the order of the
// blocks matters.
TEST_F(StatusTest, BeforeAndAfterConnectWithAndWithoutData) {
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"ClaudeNotInstalled"})", false));
    EXPECT_EQ(compact(connect_claude_desktop(test_exe(), claude::claude_config_path(), clock)), not_installed);
    // The refused connect must not have created the Claude folder by itself.
    EXPECT_EQ(names_in(dir / "config"), std::set<std::string>{});

    fs::create_directories(dir / "config" / "Claude");
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"NotConnected"})", false));
    EXPECT_FALSE(fs::exists(dir / "data"));  // the status never creates garmin.db

    EXPECT_EQ(compact(connect_claude_desktop(test_exe(), claude::claude_config_path(), clock)), no_backup);
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"Connected"})", false));

    {
        // The block closes the writer before the next status is read. The check inside it shows
        // that the status also works while a writer is open.
        auto writer = db::open_read_write(database);
        ASSERT_TRUE(writer) << writer.error().message();
        EXPECT_EQ(compact(overview()), expected(R"({"kind":"Connected"})", false));  // tables, but no rows
        const std::string_view names[] = {"day", "steps", "raw_json"};
        const db::SqlValue values[] = {std::string("2024-03-01"), std::int64_t{8123}, std::string("{}")};
        // This single daily_summary row is what turns hasData from false to true.
        ASSERT_TRUE(db::upsert_row(*writer, "daily_summary", names, values));
    }
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"Connected"})", true));

    const auto disconnected = disconnect_claude_desktop(claude::claude_config_path(), clock);
    EXPECT_EQ(compact(disconnected),
              fmt::format(R"({{"backupPath":"{}/config/Claude/claude_desktop_config.json.bak-{}"}})",
                          dir.path().string(), backup_time_text));
    // Disconnecting touches only the config, so the synced data is still reported.
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"NotConnected"})", true));
}

TEST_F(StatusTest, NoRoamingFolderIsClaudeNotInstalled) {
    // Both variables are unset because the config folder falls back to HOME when XDG_CONFIG_HOME
    // is missing. XDG_DATA_HOME remains, so the database path can still be found.
    ScopedEnv no_config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv no_home{"HOME", std::nullopt};
    ASSERT_EQ(claude::claude_config_path(), std::nullopt);
    EXPECT_EQ(compact(overview()), expected(R"({"kind":"ClaudeNotInstalled"})", false));
    EXPECT_EQ(compact(connect_claude_desktop(test_exe(), std::nullopt, clock)), not_installed);
    EXPECT_EQ(compact(disconnect_claude_desktop(std::nullopt, clock)), not_installed);
}

TEST_F(StatusTest, ExecutableOrDatabasePathMissing) {
    // Here the lookup of the executable itself failed, so there is no path to show and every
    // function answers with that Io error. A path that is known but unusable is handled
    // differently, as the ExeLocation tests show.
    const OwnExePath gone = std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    constexpr auto io = R"({"kind":"Io","message":"No such file or directory"})";
    EXPECT_EQ(compact(ai_connection_status(gone, claude::claude_config_path(), db::database_path())), io);
    EXPECT_EQ(compact(connect_claude_desktop(gone, claude::claude_config_path(), clock)), io);
    EXPECT_EQ(compact(mcp_client_snippet(gone)), io);
    // A missing data directory fails the whole overview; it is not reported as hasData false.
    EXPECT_EQ(
        compact(ai_connection_status(test_exe(), claude::claude_config_path(),
                                     core::fail(core::AppError::database("no local data directory on this system")))),
        R"({"kind":"Database","message":"Database error: no local data directory on this system"})");
}

// Takes `dir`, the store at `path`, and the helpers put and exec from McpFixture.
class HasDataTest : public mcp::test::McpFixture {};

TEST_F(HasDataTest, OnlyDailySummaryRowsInACompleteStoreCount) {
    // Asking about a missing database answers false without creating the file or its folder.
    EXPECT_FALSE(has_synced_data(dir / "missing" / "garmin.db"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_FALSE(has_synced_data(dir.path()));  // a folder is no database
    write_bytes(dir / "text.db", "not a database");
    EXPECT_FALSE(has_synced_data(dir / "text.db"));

    EXPECT_FALSE(has_synced_data(path));
    // Rows in other tables do not count as synced data, even with the store complete.
    put("activities", {{"activity_id", std::string("1")}});
    put("sleep", {{"day", std::string("2024-03-01")}});
    EXPECT_FALSE(has_synced_data(path));
    put("daily_summary", {{"day", std::string("2024-03-01")}});
    EXPECT_TRUE(has_synced_data(path));
    // The daily_summary row is still there; the missing table alone makes the answer false.
    exec("DROP TABLE sync_days");  // the last table counted
    EXPECT_FALSE(has_synced_data(path));
}

TEST_F(HasDataTest, AStoreThatMissesAnyDataTableHasNoData) {
    put("daily_summary", {{"day", std::string("2024-03-01")}});
    ASSERT_TRUE(has_synced_data(path));
    // Each table is renamed away and back, so every round starts from a complete store with its
    // rows intact. The second expectation confirms that the store was restored before the next
    // round.
    for (const std::string table :
         {"daily_summary", "sleep", "resting_hr", "hrv", "activities", "activity_laps", "sync_days"}) {
        SCOPED_TRACE(table);
        exec("ALTER TABLE " + table + " RENAME TO gone");
        EXPECT_FALSE(has_synced_data(path));
        exec("ALTER TABLE gone RENAME TO " + table);
        EXPECT_TRUE(has_synced_data(path));
    }
}

// Files at `path`, with their folders.
fs::path file_at(const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_bytes(path, "#!/bin/sh\n");
    return path;
}

TEST(ExeLocation, RefusesWhatClaudeCouldNotStartLater) {
    // Beside this test, a place that lasts, unlike /tmp.
    ScopedEnv lasting("TMPDIR", test_exe().parent_path().string());
    // The order of these four lines matters: `dir` is created while TMPDIR points beside the test
    // program, `tmp` after it points to /tmp. Otherwise the row expected to be suitable would lie
    // in a temporary folder and be refused.
    TempDir dir;
    ScopedEnv temporary("TMPDIR", "/tmp");
    TempDir tmp;
    struct Case {
        fs::path exe;
        bool suitable;
    };
    // Only an absolute path to an existing file in a lasting place passes. The refused rows are
    // relative, missing, a folder, not UTF-8, under /proc, temporary, or in locations that
    // disappear with a mounted image or a translocated app.
    const Case cases[] = {
        {test_exe(), true},
        {file_at(dir / "bin" / "kestova"), true},
        {"relative/kestova", false},
        {dir / "bin" / "missing", false},
        {dir / "bin", false},
        {file_at(dir / "bin" / "kes\xfftova"), false},
        {"/proc/self/exe", false},
        {file_at(tmp / "kestova"), false},
        {file_at(dir / ".mount_KestovA1b2C3" / "usr" / "bin" / "kestova"), false},
        {"/Volumes/Kestova/kestova", false},
        {"/private/var/folders/x/AppTranslocation/1/d/Kestova.app/Contents/MacOS/kestova", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe.string());
        const auto checked = check_exe_location(c.exe);
        EXPECT_EQ(checked.has_value(), c.suitable);
        if (checked) continue;
        // The error carries the path as valid UTF-8, with the stray byte in "kes\xfftova"
        // replaced, so the expected text needs the same conversion.
        const std::string text = core::to_valid_utf8(c.exe.native());
        EXPECT_EQ(checked.error(), claude::ConnectError::unsuitable_exe(text));
        EXPECT_EQ(checked.error().display(), "The app is running from " + text +
                                                 ". Move it to the Applications folder and open it from there, "
                                                 "then connect again");
    }
}

TEST(ExeLocation, AFileSystemInMemoryIsRefused) {
    // Skips where /dev/shm is not held in memory, since the refusal could not be shown there.
    if (!platform::in_memory_file_system("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
    ScopedEnv tmp("TMPDIR", "/dev/shm");
    TempDir dir;
    write_bytes(dir / "kestova", "#!/bin/sh\n");
    EXPECT_FALSE(check_exe_location(dir / "kestova"));
}

TEST(ExeLocation, ConnectRefusesBeforeItReadsAnything) {
    TempDir dir;
    // The Claude folder exists, so the refusal cannot come from ClaudeNotInstalled.
    fs::create_directory(dir / "Claude");
    const auto config = dir / "Claude" / "claude_desktop_config.json";
    const auto clock = fixed_clock();
    // This holds a path, not an error, but no file is there: the answer is UnsuitableExe instead
    // of Io.
    const OwnExePath exe = dir / "gone" / "kestova";
    const auto answer = connect_claude_desktop(exe, config, clock);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind_name(), "UnsuitableExe");
    EXPECT_FALSE(fs::exists(config));
    // The status still shows the path and why it will not do.
    const auto overview = ai_connection_status(exe, config, dir / "garmin.db");
    // The same problem that stops connect does not fail the overview, which reports it in
    // exeProblem with the identical message.
    ASSERT_TRUE(overview);
    EXPECT_EQ(overview->at("command"), exe->string());
    EXPECT_EQ(overview->at("exeProblem"), answer.error().message());
}

TEST(Snippet, TenLinesWithoutAFinalLineFeed) {
    // The quote must come out escaped, and the byte that is not UTF-8 as the replacement
    // character. The file need not exist: the snippet does not check the location. The \xff escape
    // ends at "t", which is not a hex digit.
    const auto snippet = mcp_client_snippet(fs::path("/opt/k\"q/kes\xfftova"));
    ASSERT_TRUE(snippet);
    EXPECT_EQ(*snippet, Json("{\n"
                             "  \"mcpServers\": {\n"
                             "    \"kestova\": {\n"
                             "      \"command\": \"/opt/k\\\"q/kes\xef\xbf\xbdtova\",\n"
                             "      \"args\": [\n"
                             "        \"--mcp-stdio\"\n"
                             "      ]\n"
                             "    }\n"
                             "  }\n"
                             "}"));
}

// What the file reads back as after the rename decides; a write that lands elsewhere fails.
TEST(Verify, AFileThatDoesNotReadBackFails) {
    TempDir dir;
    fs::create_directory(dir / "Claude");
    const auto config = dir / "Claude" / "claude_desktop_config.json";
    const auto clock = fixed_clock();
    write_bytes(config, "{}");
    // Has the right name but lacks the --mcp-stdio args, so it does not read back as our entry.
    const std::string not_ours = R"({"mcpServers": {"kestova": {"command": "x"}}})";
    // The hook receives the temporary file and overwrites it before the rename, so the rename
    // installs this text in place of the prepared one.
    const claude::WriteHooks replace_temporary{[&](const fs::path& temporary) { write_bytes(temporary, not_ours); }};
    constexpr auto verify_failed =
        R"({"kind":"VerifyFailed","message":"The config was written but does not read back as connected"})";

    EXPECT_EQ(compact(connect_claude_desktop(test_exe(), config, clock, replace_temporary)), verify_failed);
    // A failed verification does not roll back: the config keeps what was installed, and the
    // original "{}" remains in the backup.
    EXPECT_EQ(read_bytes(config), not_ours);
    EXPECT_EQ(read_bytes(config.parent_path() / (std::string("claude_desktop_config.json.bak-") + backup_time_text)),
              "{}");

    // Starts the second half from a connected config, because disconnect would write nothing, and
    // so verify nothing, if there were no entry of ours.
    write_bytes(config, replace_all(R"({"mcpServers": {"kestova": {"command": "@EXE@", "args": ["--mcp-stdio"]}}})",
                                    "@EXE@", test_exe().string()));
    // A legacy entry recognised by its args alone, without a command. Finding it after the write
    // means that disconnecting did not succeed.
    const std::string still_ours = R"({"mcpServers": {"garmin": {"args": ["--mcp-stdio"]}}})";
    const claude::WriteHooks keep_legacy{[&](const fs::path& temporary) { write_bytes(temporary, still_ours); }};
    EXPECT_EQ(compact(disconnect_claude_desktop(config, clock, keep_legacy)), verify_failed);
    EXPECT_EQ(read_bytes(config), still_ours);
}

}  // namespace
}  // namespace kestova::desktop
