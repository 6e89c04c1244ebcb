/*
 * Checks the get_data_overview tool through the server, then run_read_only_select on its own. The
 * overview tests set up data with the fixture's writer connection and compare the tool's compact
 * JSON as text, so key order, table order and the form of numbers all count. The SELECT tests open
 * a new read-only connection on the same path for each statement, so they see what exec has
 * written before. Failures come back as values, QueryError or McpError, and are compared by
 * content.
 */
#include "mcp/data_overview.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "mcp/read_only_select.hpp"
#include "mcp_fixture.hpp"

namespace kestova::mcp {
namespace {

using DataOverviewTest = test::McpFixture;

// Writes the path as the JSON writer does, quotes and escapes included, so a path with backslashes
// still matches the answer.
std::string path_json(const std::filesystem::path& path) { return core::to_compact_json(Json(path.string())); }

TEST_F(DataOverviewTest, CountsTablesAndGivesTheSpans) {
    // DS marks the place of the daily_summary count. The other counts can stay 0 because both
    // calls that use this text run before another table gets a row.
    const std::string tables =
        R"("tables":[{"name":"activities","row_count":0},{"name":"activity_laps","row_count":0},)"
        R"({"name":"daily_summary","row_count":DS},{"name":"hrv","row_count":0},{"name":"resting_hr","row_count":0},)"
        R"({"name":"sleep","row_count":0},{"name":"sync_days","row_count":0},{"name":"sync_state","row_count":0}])";
    // find stops at the first DS, which is the placeholder because the table names are in lower
    // case. The path is joined on after the swap, so a DS in it does no harm. ranges follows the
    // tables array directly and has to bring its own comma, or be empty.
    const auto expected = [&](std::string counts_of_daily_summary, std::string ranges) {
        std::string t = tables;
        t.replace(t.find("DS"), 2, counts_of_daily_summary);
        return R"({"databases":[{"name":"garmin.db","path":)" + path_json(path) + "," + t + ranges + "}]}";
    };
    // With no rows anywhere the date_ranges key is left out, not given as an empty object.
    EXPECT_EQ(text("get_data_overview"), expected("0", ""));

    // The later day goes in first, so min and max must come from the values and not from the order
    // of insertion.
    put("daily_summary", {{"day", std::string("2024-03-01")}});
    put("daily_summary", {{"day", std::string("2024-02-01")}});
    EXPECT_EQ(text("get_data_overview", Json{{"ignored", true}}),
              expected("2", R"(,"date_ranges":{"daily_summary.day":{"min":"2024-02-01","max":"2024-03-01"}})"));

    db::ActivityRow a;
    a.activity_id = "1";
    a.start_time = "2024-01-05T07:00:00Z";
    a.raw_json = "{}";
    ASSERT_TRUE(db::upsert_activity(*writer, a));
    const Json overview = rows("get_data_overview");
    // The activity span is the stored timestamp, not cut to its day. One row gives the same min
    // and max, and tables still without rows, such as sleep, get no entry.
    EXPECT_EQ(core::to_compact_json(overview.at("databases").at(0).at("date_ranges")),
              R"({"activities.start_time":{"min":"2024-01-05T07:00:00Z","max":"2024-01-05T07:00:00Z"},)"
              R"("daily_summary.day":{"min":"2024-02-01","max":"2024-03-01"}})");
}

TEST_F(DataOverviewTest, TableNamesWithQuotesAreCountedExactly) {
    // Inside a quoted SQL name two quotes stand for one, so the table is called odd"name. The tool
    // has to double the quote again when it counts the rows.
    exec(R"(CREATE TABLE "odd""name" (x); INSERT INTO "odd""name" VALUES (1), (2);)");
    // The loop compares nothing if the table is not listed, so the flag is what makes a left-out
    // table fail.
    bool found = false;
    const Json overview = rows("get_data_overview");
    for (const Json& table : overview.at("databases").at(0).at("tables")) {
        if (table.at("name") == "odd\"name") {
            found = true;
            EXPECT_EQ(table.at("row_count"), 2);
        }
    }
    EXPECT_TRUE(found);
}

// At version 0 such a file has no schema yet and holds no data; one that claims version 1 without
// its tables fails on the spans.
TEST_F(DataOverviewTest, AFileWithoutTablesFailsOnTheSpans) {
    std::filesystem::remove(path);
    writer.reset();
    // The file is gone by now, so this makes an empty one with no tables in it.
    auto bare = db::Connection::open(path, db::Connection::Mode::ReadWrite);
    ASSERT_TRUE(bare);
    ASSERT_TRUE(bare->execute("PRAGMA user_version = 0"));
    const auto none = call("get_data_overview");
    ASSERT_TRUE(none);
    EXPECT_EQ(core::to_compact_json(*none), core::to_compact_json(no_data_result()));

    ASSERT_TRUE(bare->execute("PRAGMA user_version = 1"));
    EXPECT_EQ(error("get_data_overview"), (McpError{-32603, "Database error: no such table: activities"}));
}

class ReadOnlySelectTest : public test::McpFixture {
protected:
    std::expected<std::vector<Json>, QueryError> run(std::string_view sql) {
        auto connection = db::open_read_only(path);
        EXPECT_TRUE(connection);
        return run_read_only_select(*connection, sql);
    }
};

TEST_F(ReadOnlySelectTest, AcceptsOneSelectInItsUsualForms) {
    // White space before the keyword and its letter case do not matter. After the semicolon, white
    // space, comments and a further empty statement are accepted.
    for (const char* sql : {"SELECT 1 AS x", "  \n\tselect 1 AS x", "SeLeCt 1 AS x", "SELECT 1 AS x;",
                            "SELECT 1 AS x;  ", "SELECT 1 AS x; -- done", "SELECT 1 AS x; /* c */ ;"}) {
        SCOPED_TRACE(sql);
        const auto rows = run(sql);
        ASSERT_TRUE(rows) << rows.error().display();
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ(core::to_compact_json(rows->front()), R"({"x":1})");
    }
}

TEST_F(ReadOnlySelectTest, RefusesEverythingElse) {
    // t has to exist for the DELETE case: without it SQLite would report a missing table and not a
    // second statement.
    exec("CREATE TABLE t (x)");
    // The keyword check looks at the start of the text only, so WITH and EXPLAIN are refused
    // although they just read. Text after the first semicolon reaches SQLite too: the DELETE there
    // is valid and counts as a second statement, while nonsense gives a syntax error.
    const struct {
        const char* sql;
        QueryError error;
    } cases[] = {
        {"WITH a AS (SELECT 1) SELECT * FROM a", QueryError::not_read_only("statement does not start with SELECT")},
        {"PRAGMA user_version", QueryError::not_read_only("statement does not start with SELECT")},
        {"EXPLAIN SELECT 1", QueryError::not_read_only("statement does not start with SELECT")},
        {"SELEC", QueryError::not_read_only("statement does not start with SELECT")},
        {"", QueryError::not_read_only("statement does not start with SELECT")},
        // Opening parentheses and any Unicode white space pass the keyword check; SQLite, given
        // the text as it stands, has no such statement.
        {"(( select 1))", QueryError::database("near \"(\": syntax error")},
        {"\u3000SELECT 1", QueryError::database("near \"\u3000SELECT\": syntax error")},
        {"SELECT 1; SELECT 2", QueryError::not_read_only("more than one statement")},
        {"SELECT 1; DELETE FROM t", QueryError::not_read_only("more than one statement")},
        {"SELECT 1; nonsense", QueryError::database("near \"nonsense\": syntax error")},
        {"SELECT * FROM missing", QueryError::database("no such table: missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto rows = run(c.sql);
        ASSERT_FALSE(rows);
        EXPECT_EQ(rows.error(), c.error);
    }
    const auto bound = run("SELECT ?1");
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error().kind(), QueryError::Kind::Database);
    EXPECT_TRUE(bound.error().display().starts_with("Database error: "));
}

TEST_F(ReadOnlySelectTest, ConvertsValuesByStorageClass) {
    exec("CREATE TABLE v (a, b, c, d BLOB)");
    exec("INSERT INTO v VALUES (NULL, 7, 9e999, NULL), ('t', 1.5, -9e999, NULL)");
    // The cast keeps the bytes 61 FF 62 as they are, and FF cannot occur in valid UTF-8.
    exec("INSERT INTO v VALUES (CAST(X'61FF62' AS TEXT), 0, 0, NULL)");
    // Two result columns are named a. The later value wins but the key keeps its first place: row
    // one has NULL in a and 7 in b, and gives a as 7. The infinities that 9e999 overflows to come
    // out as null, since JSON has no such number.
    const auto rows = run("SELECT a, b, c, d, b AS a FROM v");
    ASSERT_TRUE(rows) << rows.error().display();
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ(core::to_compact_json((*rows)[0]), R"({"a":7,"b":7,"c":null,"d":null})");
    EXPECT_EQ(core::to_compact_json((*rows)[1]), R"({"a":1.5,"b":1.5,"c":null,"d":null})");
    EXPECT_EQ(core::to_compact_json((*rows)[2]), R"({"a":0,"b":0,"c":0,"d":null})");
    const auto text = run("SELECT a FROM v WHERE b = 0");
    ASSERT_TRUE(text);
    // The FF byte becomes U+FFFD, the bytes EF BF BD. The literal is split before the b, which
    // would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(core::to_compact_json(text->front()),
              "{\"a\":\"a\xef\xbf\xbd"
              "b\"}");

    // Column d is declared BLOB, yet its NULLs passed above: the stored value decides. One BLOB
    // fails the whole query, rows before it included.
    exec("INSERT INTO v VALUES (1, 2, 3, X'00')");
    const auto blob = run("SELECT a, d FROM v");
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().display(), "Column d holds a BLOB, which is not returned");
}

}  // namespace
}  // namespace kestova::mcp
