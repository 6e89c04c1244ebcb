/*
 * Checks how the query tools reach the database and what they answer when it is missing,
 * unfinished, locked, damaged or no database at all. A tool call that finds no data gets an
 * ordinary result flagged isError, while a database that cannot be read becomes error -32603 with
 * a "Database error: " text. Some tests build a router on a path of their own; the others go
 * through the fixture, whose writer connection stores rows that the tools then read.
 */
#include "mcp/query_access.hpp"

#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mcp/query_errors.hpp"
#include "mcp_fixture.hpp"

namespace kestova::mcp {
namespace {

class QueryAccessTest : public test::McpFixture {
protected:
    // The 28 rows of 2000-byte text come to about 56,000 bytes, so the table spreads over many
    // database pages. `text` holds 11 characters because "2024-02-01" takes 10 and the terminator
    // one.
    void fill() {
        for (int day = 1; day <= 28; ++day) {
            char text[11];
            std::snprintf(text, sizeof text, "2024-02-%02d", day);
            put("daily_summary", {{"day", std::string(text)},
                                  {"steps", std::int64_t{day * 100}},
                                  {"description", std::string(2000, 'x')}});
        }
    }

    // Closes the writer, folding the write-ahead log into the file.
    void close_writer() { writer.reset(); }

    // Opening with `in` as well as `out` keeps the existing content; `out` alone would truncate
    // the file first.
    void overwrite(std::size_t offset, std::string_view bytes) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(QueryAccessTest, ErrorTextsAndCodes) {
    EXPECT_EQ(QueryError::no_data().display(), no_data_text);
    EXPECT_EQ(no_data_text.size(), 47u);
    EXPECT_EQ(QueryError::not_read_only("more than one statement").display(),
              "Only a single read-only SELECT is allowed: more than one statement");
    EXPECT_EQ(QueryError::blob_column("d").display(), "Column d holds a BLOB, which is not returned");
    EXPECT_EQ(QueryError::message("as it is").display(), "as it is");
    EXPECT_EQ(QueryError::database("disk I/O error").display(), "Database error: disk I/O error");

    // Invalid input keeps its text and becomes invalid params; a database failure becomes internal
    // and gains the "Database error: " prefix.
    EXPECT_EQ(tool_error_from_app_error(core::AppError::invalid_input("limit must be at least 1")),
              ToolError::invalid_params("limit must be at least 1"));
    EXPECT_EQ(tool_error_from_app_error(core::AppError::database("database is locked")),
              ToolError::internal("Database error: database is locked"));
    EXPECT_EQ(tool_error_from_query_error(QueryError::blob_column("d")),
              ToolError::internal("Column d holds a BLOB, which is not returned"));
    EXPECT_EQ(to_mcp_error(ToolError::invalid_params("m")), (McpError{-32602, "m"}));
    EXPECT_EQ(to_mcp_error(ToolError::internal("m")), (McpError{-32603, "m"}));
}

TEST_F(QueryAccessTest, MissingFileIsNoDataAndNothingIsCreated) {
    const auto missing = dir / "app" / "garmin.db";
    const auto opened = open_query_db(missing);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), QueryError::no_data());
    EXPECT_FALSE(std::filesystem::exists(dir / "app"));
}

// A garmin.db that exists before its schema does: left empty (a full disk), or created by the
// desktop application's writer that has not committed its migration yet. Every tool and resource
// answers as if there were no file at all, and the file is left as it is.
TEST_F(QueryAccessTest, AFileWithoutTheSchemaAnswersAsAMissingOne) {
    const auto empty = dir / "empty.db";
    std::ofstream(empty).close();
    const auto migrating = dir / "migrating.db";
    // Stays open with its transaction pending while the requests run, so the schema is visible to
    // this connection alone. The journal mode is set before BEGIN because SQLite cannot switch to
    // WAL inside a transaction.
    auto writer = db::Connection::open(migrating, db::Connection::Mode::ReadWrite);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->execute("PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(writer->execute("BEGIN"));
    ASSERT_TRUE(writer->execute(db::schema_script()));  // not committed

    // Flattens a result or an error into one string, so that answers of either kind can be
    // compared whole.
    const auto answer = [](const std::filesystem::path& db_path, std::string_view method, const Json& params) {
        const auto result = handle_mcp_request(mcp_tool_router(db_path), method, params, RequestContext{"2025-06-18"});
        return result ? core::to_compact_json(*result)
                      : fmt::format("error {} {}", result.error().code, result.error().message);
    };
    const Json range = {{"start_date", "2024-01-01"}, {"end_date", "2024-01-31"}};
    std::vector<std::pair<std::string, Json>> requests = {
        {"resources/read", Json{{"uri", "garmin://status"}}},
        {"resources/read", Json{{"uri", "garmin://schema/garmin.db"}}},
    };
    for (const char* tool : {"get_daily_summary", "get_sleep", "get_resting_hr", "get_hrv"})
        requests.emplace_back("tools/call", Json{{"name", tool}, {"arguments", range}});
    requests.emplace_back("tools/call", Json{{"name", "list_activities"}, {"arguments", range}});
    requests.emplace_back("tools/call", Json{{"name", "get_activity"}, {"arguments", {{"activity_id", "1"}}}});
    requests.emplace_back("tools/call", Json{{"name", "get_data_overview"}});
    requests.emplace_back("tools/call", Json{{"name", "get_sync_status"}});

    for (const auto& [method, params] : requests) {
        SCOPED_TRACE(core::to_compact_json(params));
        // The missing file sets the expected answer. It is checked for the no-data text first, as
        // equal but wrong answers would otherwise pass.
        const std::string missing = answer(dir / "missing.db", method, params);
        EXPECT_TRUE(missing.find(no_data_text) != std::string::npos) << missing;
        EXPECT_EQ(answer(empty, method, params), missing);
        EXPECT_EQ(answer(migrating, method, params), missing);
    }
    EXPECT_EQ(std::filesystem::file_size(empty), 0u);
    // COMMIT fails when no transaction is open, so success shows that the reads left the writer's
    // transaction alone.
    EXPECT_TRUE(writer->execute("COMMIT"));
}

TEST_F(QueryAccessTest, DefaultPathWhenTheServerHasNone) {
    // One server takes all three calls: with no path given, the location is worked out at each
    // call, so changes to the environment and the disk show without a new server.
    const McpServer server_without_path = mcp_tool_router(std::nullopt);
    const auto call = [&] {
        return handle_mcp_request(server_without_path, "tools/call", Json{{"name", "get_sync_status"}},
                                  RequestContext{"2025-06-18"});
    };
    {
        // With neither variable set there is no folder to derive, which is a protocol error and
        // not the no-data answer. The braces end both overrides before XDG_DATA_HOME gets its next
        // value.
        testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        testing::ScopedEnv home("HOME", std::nullopt);
        const auto result = call();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (McpError{-32603, "Database error: no local data directory on this system"}));
    }
    testing::ScopedEnv data("XDG_DATA_HOME", (dir / "xdg").string());
    const auto none = call();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->at("isError"), true);
    EXPECT_FALSE(std::filesystem::exists(dir / "xdg"));

    // The connection is a temporary that closes at the end of the statement and leaves a database
    // with its schema but no rows. That is enough for isError to turn false.
    ASSERT_TRUE(db::open_read_write(dir / "xdg" / "app.morvane.desktop" / "garmin.db"));
    const auto found = call();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->at("isError"), false);
}

TEST_F(QueryAccessTest, FilesThatAreNoUsableDatabase) {
    const auto folder = dir / "folder.db";
    std::filesystem::create_directory(folder);
    const auto not_db = dir / "text.db";
    // Plain text without the SQLite header. SQLite can open such a file and reject it only at the
    // first read, so the failure may come from a query and not from the open.
    std::ofstream(not_db) << std::string(8192, 'n');
    // A FIFO would block the open until a writer came: it must be refused before SQLite sees it.
    const auto fifo = dir / "fifo.db";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link_to_fifo = dir / "link.db";
    // The check has to follow links: the link itself is no FIFO, but opening it would block just
    // the same.
    std::filesystem::create_symlink(fifo, link_to_fifo);
    for (const auto& bad : {folder, not_db, fifo, link_to_fifo}) {
        SCOPED_TRACE(bad.string());
        const McpServer on_bad = mcp_tool_router(bad);
        const auto result =
            handle_mcp_request(on_bad, "tools/call", Json{{"name", "get_daily_summary"}}, RequestContext{"2025-06-18"});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, -32603);
        EXPECT_TRUE(result.error().message.starts_with("Database error: ")) << result.error().message;
    }
    for (const auto& bad : {fifo, link_to_fifo}) {
        const McpServer on_fifo = mcp_tool_router(bad);
        // For the link, the message names the path that was asked for, not its target.
        const McpError expected{-32603, "Database error: " + bad.string() + " is not a regular file"};
        for (const auto& [method, params] : {std::pair{"tools/call", Json{{"name", "get_sync_status"}}},
                                             std::pair{"resources/read", Json{{"uri", "garmin://status"}}}}) {
            const auto refused = handle_mcp_request(on_fifo, method, params, RequestContext{"2025-06-18"});
            ASSERT_FALSE(refused) << method;
            EXPECT_EQ(refused.error(), expected) << method;
        }
    }
}

TEST_F(QueryAccessTest, CorruptPagesFailTheQueries) {
    fill();
    close_writer();
    // Writes 24576 bytes from byte 8192 on, which with 4096-byte pages is the third to the eighth
    // page. The first page, with the file header, stays intact, so the file still passes for a
    // database. The writer must be closed by then, or the rows could still be read whole from the
    // log.
    overwrite(4096 * 2, std::string(4096 * 6, '\xa5'));
    for (const char* tool : {"get_daily_summary", "get_data_overview"}) {
        SCOPED_TRACE(tool);
        const auto failed = error(tool);
        EXPECT_EQ(failed.code, -32603);
        EXPECT_TRUE(failed.message.starts_with("Database error: ")) << failed.message;
    }
}

TEST_F(QueryAccessTest, ANewerSchemaIsReadAsItIsAndLeftUnchanged) {
    fill();
    // The reader must neither refuse the higher number nor set it back; a separate read-only
    // connection confirms the latter.
    exec("PRAGMA user_version = 2");
    EXPECT_EQ(rows("get_daily_summary").size(), 28u);
    auto check = db::open_read_only(path);
    ASSERT_TRUE(check);
    auto version = check->prepare("PRAGMA user_version");
    ASSERT_TRUE(version && *version->step());
    EXPECT_EQ(version->row().value(0).value(), db::SqlValue(std::int64_t{2}));
}

TEST_F(QueryAccessTest, AWriterInTheMiddleOfATransactionDoesNotHoldUpReads) {
    put("daily_summary", {{"day", std::string("2024-01-01")}});
    // IMMEDIATE takes the write lock at once, not at the first write. In WAL mode readers work
    // from the last commit, so the second day stays out of sight until COMMIT.
    exec("BEGIN IMMEDIATE");
    put("daily_summary", {{"day", std::string("2024-01-02")}});
    // The committed state, at once.
    EXPECT_EQ(rows("get_daily_summary").size(), 1u);
    exec("COMMIT");
    EXPECT_EQ(rows("get_daily_summary").size(), 2u);
}

TEST_F(QueryAccessTest, AnExclusiveWriterMakesReadsWaitThenFail) {
    // In WAL mode BEGIN EXCLUSIVE alone still lets readers in; the exclusive locking mode is what
    // shuts them out, so it is set first.
    exec("PRAGMA locking_mode = EXCLUSIVE");
    exec("BEGIN EXCLUSIVE");
    put("daily_summary", {{"day", std::string("2024-01-01")}});
    const auto locked = error("get_daily_summary");
    EXPECT_EQ(locked.code, -32603);
    EXPECT_TRUE(locked.message.starts_with("Database error: database is locked")) << locked.message;
    exec("COMMIT");
}

}  // namespace
}  // namespace kestova::mcp
