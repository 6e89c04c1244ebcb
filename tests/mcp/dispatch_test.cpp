/*
 * Checks what handle_mcp_request answers for each kind of method: the tool list and its schemas,
 * the fixed replies, tool calls and resource reads. Requests go through the fixture to a server on
 * its garmin.db, except in the last test, which builds one on a path without a file. Descriptions
 * and schemas are compared word for word, so a change of wording or key order in the server has to
 * be made here too. Error codes and messages are compared together, since several failures share a
 * code.
 */
#include "mcp/dispatch.hpp"

#include <gtest/gtest.h>

#include "mcp_fixture.hpp"

namespace kestova::mcp {
namespace {

using DispatchTest = test::McpFixture;

TEST_F(DispatchTest, ToolsListShowsTheEightToolsByName) {
    const auto result = request("tools/list", Json{{"cursor", "ignored"}});
    ASSERT_TRUE(result);
    // tools is the only key, so there is no cursor for a next page: the list comes whole, and the
    // cursor sent in is ignored.
    ASSERT_EQ(result->size(), 1u);
    const Json& tools = result->at("tools");
    // The four day-range tools differ only in their first words.
    const std::string day_range =
        " for one day or a date range. Dates are YYYY-MM-DD. `date` wins over `start_date`/`end_date`; a lone "
        "bound is open-ended; no arguments returns the full history. Durations given as HH:MM:SS also come with a "
        "`*_seconds` value next to them; `day` is plain YYYY-MM-DD.";
    // The answer is compared by position, so these entries must stay in name order, which is also
    // the order the server has to list them in.
    const std::pair<std::string, std::string> expected[] = {
        {"get_activity", "Return one Garmin activity by id, optionally including lap summaries."},
        {"get_daily_summary", "Return daily summary metrics" + day_range},
        {"get_data_overview",
         "List discovered GarminDB files with table counts and date ranges. Here that is the one database, "
         "garmin.db."},
        {"get_hrv", "Return heart rate variability metrics" + day_range},
        {"get_resting_hr", "Return resting heart rate" + day_range},
        {"get_sleep", "Return sleep metrics" + day_range},
        {"get_sync_status",
         "Return the last Garmin sync run and how fresh the data is, or null if no sync has been attempted.\n\n"
         "`latest_data` gives the most recent day with data per metric. Garmin dates overnight metrics by the "
         "morning you wake up, so sleep, resting HR and HRV for day D cover the night ending on the morning of D. "
         "`provisional_days` were fetched before the day ended and may still change (resting HR especially); they "
         "are re-fetched on the next sync. A successful sync whose `latest_data` lags today means Garmin Connect "
         "had no newer data at sync time, not that the sync was skipped."},
        {"list_activities",
         "List Garmin activities with optional date range, sport, and row limit filters. Dates are YYYY-MM-DD."},
    };
    // This has to stop the test on a mismatch, because the loop runs to tools.size() and would
    // read past the end of expected if the server listed more tools.
    ASSERT_EQ(tools.size(), std::size(expected));
    for (std::size_t i = 0; i < tools.size(); ++i) {
        const auto& [name, description] = expected[i];
        SCOPED_TRACE(name);
        const Json& tool = tools[i];
        ASSERT_EQ(tool.size(), 3u);
        // Json keeps keys in the order they were added, so begin() is the key that is written
        // first. What inputSchema holds is left to the next test.
        EXPECT_EQ(tool.begin().key(), "name");
        EXPECT_EQ(tool.at("name"), name);
        EXPECT_EQ(tool.at("description"), description);
        EXPECT_TRUE(tool.contains("inputSchema"));
    }
}

TEST_F(DispatchTest, InputSchemasAreExactly) {
    const auto result = request("tools/list");
    ASSERT_TRUE(result);
    // Keyed by name, so the checks do not depend on the order of the list. Looking up a tool that
    // is not there gives an empty string, which then fails the comparison.
    std::map<std::string, std::string> schemas;
    for (const Json& tool : result->at("tools"))
        schemas[tool.at("name")] = core::to_compact_json(tool.at("inputSchema"));

    // Each of the three properties allows null, in line with null arguments counting as not given,
    // and there is no required list, as a call without arguments is valid. The comparison is on
    // text, so the order $schema, properties, type matters.
    const std::string day_range =
        R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
        R"("date":{"description":"One day (YYYY-MM-DD, inclusive). Wins over `start_date` and `end_date`.","type":["string","null"]},)"
        R"("start_date":{"description":"First day of a range (YYYY-MM-DD, inclusive).","type":["string","null"]},)"
        R"("end_date":{"description":"Last day of a range (YYYY-MM-DD, inclusive).","type":["string","null"]}},"type":"object"})";
    for (const char* name : {"get_daily_summary", "get_sleep", "get_resting_hr", "get_hrv"})
        EXPECT_EQ(schemas[name], day_range);
    // limit does not allow null, unlike its neighbours, and has a default of 20. The cap of 100 is
    // told in the description only; the schema sets no maximum, so a client may send more.
    EXPECT_EQ(
        schemas["list_activities"],
        R"({"$schema":"https://json-schema.org/draft/2020-12/schema","properties":{)"
        R"("start_date":{"description":"Earliest activity date (YYYY-MM-DD, inclusive).","type":["string","null"]},)"
        R"("end_date":{"description":"Latest activity date (YYYY-MM-DD, inclusive).","type":["string","null"]},)"
        R"("sport":{"description":"Sport to filter on, as stored (for example `running`).","type":["string","null"]},)"
        R"("limit":{"description":"Maximum rows to return; values above 100 are capped at 100.","type":"integer",)"
        R"("format":"int64","default":20}},"type":"object"})");
    // The order of keys differs from the schemas above: required and type come before properties.
    // activity_id is the one argument that has to be given.
    EXPECT_EQ(
        schemas["get_activity"],
        R"({"$schema":"https://json-schema.org/draft/2020-12/schema","required":["activity_id"],"type":"object",)"
        R"("properties":{"activity_id":{"description":"The activity id.","type":"string"},)"
        R"("include_laps":{"description":"Include the lap rows (default true).","type":"boolean","default":true}}})");
    // Tools without parameters get a bare object schema, with no $schema key.
    for (const char* name : {"get_data_overview", "get_sync_status"}) {
        EXPECT_EQ(schemas[name], R"({"type":"object","properties":{}})");
    }
}

TEST_F(DispatchTest, DefaultAnswersOfTheOtherMethods) {
    // ok tells how to read answer. An unsupported method is refused with -32601, JSON-RPC's code
    // for a method not found, and its message is just the method name. prompts/list answers with
    // an empty list while prompts/get is refused, so a client can ask what there is without
    // getting an error. The cursor goes with each request and changes nothing.
    const struct {
        const char* method;
        const char* answer;  // compact result, or the -32601 message
        bool ok;
    } cases[] = {
        {"ping", "{}", true},
        {"prompts/list", R"({"prompts":[]})", true},
        {"completion/complete", R"({"completion":{"values":[]}})", true},
        {"resources/list",
         R"({"resources":[{"uri":"garmin://status","name":"garmin_status","description":"Sync status, resolved paths, and discovered database list.","mimeType":"application/json"}]})",
         true},
        {"resources/templates/list",
         R"({"resourceTemplates":[{"uriTemplate":"garmin://schema/{database}","name":"garmin_schema","description":"Table names and CREATE statements for a GarminDB file.","mimeType":"application/json"}]})",
         true},
        {"prompts/get", "prompts/get", false},
        {"logging/setLevel", "logging/setLevel", false},
        {"resources/subscribe", "resources/subscribe", false},
        {"resources/unsubscribe", "resources/unsubscribe", false},
        {"subscriptions/listen", "subscriptions/listen", false},
        {"tasks/get", "tasks/get", false},
        {"tasks/update", "tasks/update", false},
        {"tasks/cancel", "tasks/cancel", false},
        {"sampling/createMessage", "sampling/createMessage", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const auto result = request(c.method, Json{{"cursor", "c"}});
        if (c.ok) {
            ASSERT_TRUE(result);
            EXPECT_EQ(core::to_compact_json(*result), c.answer);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), (McpError{-32601, c.answer}));
        }
    }
    // Its answer is checked in part only: the number of versions and the server's name. Adding or
    // dropping a supported version means changing the 5.
    const auto discovered = request("server/discover");
    ASSERT_TRUE(discovered);
    EXPECT_EQ(discovered->at("supportedVersions").size(), 5u);
    EXPECT_EQ(discovered->at("serverInfo").at("name"), "Zuvaza VOV");
}

TEST_F(DispatchTest, ToolCallsNeedAKnownToolAndReadableParams) {
    // An unknown tool is a matter of bad params, -32602, since the method tools/call itself
    // exists. Tool names are case-sensitive, so GET_HRV is not found. Null params are treated like
    // an object without a name. A wrong type is reported with the value that was sent, and an
    // array is not taken for an empty set of arguments.
    const struct {
        Json params;
        McpError error;
    } cases[] = {
        {Json{{"name", "get_weather"}}, {-32602, "tool not found"}},
        {Json{{"name", "GET_HRV"}}, {-32602, "tool not found"}},
        {nullptr, {-32602, "Invalid params: missing field `name`"}},
        {Json{{"arguments", Json::object()}}, {-32602, "Invalid params: missing field `name`"}},
        {Json{{"name", 3}}, {-32602, "Invalid params: invalid type: integer `3`, expected a string"}},
        {Json{{"name", "get_hrv"}, {"arguments", Json::array()}},
         {-32602, "Invalid params: arguments must be an object"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(core::to_compact_json(c.params));
        const auto result = request("tools/call", c.params);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
    // No arguments at all, or null, read as an empty object.
    EXPECT_TRUE(request("tools/call", Json{{"name", "get_hrv"}}));
    EXPECT_TRUE(request("tools/call", Json{{"name", "get_hrv"}, {"arguments", nullptr}}));
}

TEST_F(DispatchTest, ResourceReadsOfUnknownUris) {
    for (const char* uri : {"garmin://schema", "garmin://status/", "GARMIN://status", "", "file:///etc/passwd"}) {
        SCOPED_TRACE(uri);
        const auto result = request("resources/read", Json{{"uri", uri}});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), (McpError{-32002, std::string("Unknown resource: ") + uri}));
    }
    // A missing uri is bad params, -32602, and is kept apart from the -32002 of a URI that is
    // unknown.
    const auto missing = request("resources/read", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (McpError{-32602, "Invalid params: missing field `uri`"}));
}

TEST_F(DispatchTest, StatusResourceOfADatabaseWithoutSyncs) {
    const auto result = request("resources/read", Json{{"uri", "garmin://status"}});
    ASSERT_TRUE(result) << result.error().message;
    const Json& content = result->at("contents").at(0);
    EXPECT_EQ(content.at("uri"), "garmin://status");
    EXPECT_EQ(content.at("mimeType"), "application/json");
    // The path is escaped by the same JSON writer the server uses. It is expected twice, as
    // db_path and in the database list.
    const std::string p = core::to_compact_json(Json(path.string()));
    // Before the first sync sync_status is null, but its key is still there.
    EXPECT_EQ(content.at("text"), R"({"sync_status":null,"paths":{"db_path":)" + p +
                                      R"(},"databases":[{"name":"garmin.db","path":)" + p + "}]}");
}

TEST_F(DispatchTest, SchemaResourceListsTheTablesWithTheirStatements) {
    const auto result = request("resources/read", Json{{"uri", "garmin://schema/garmin.db"}});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->at("contents").at(0).at("uri"), "garmin://schema/garmin.db");
    // The text field holds a JSON document as a string, so it has to be parsed a second time
    // before its fields can be read.
    const Json document = Json::parse(result->at("contents").at(0).at("text").get<std::string>());
    EXPECT_EQ(document.at("database"), "garmin.db");
    EXPECT_EQ(document.at("path"), path.string());
    std::vector<std::string> names;
    for (const Json& table : document.at("tables")) {
        names.push_back(table.at("name"));
        EXPECT_EQ(table.begin().key(), "name");
        // Each statement must be found word for word in the schema script, spacing included, so
        // the resource shows the tables as the script creates them.
        EXPECT_NE(db::schema_script().find(table.at("create_sql").get<std::string>()), std::string_view::npos);
    }
    // The whole list is compared, so an index or one of SQLite's internal tables in the answer
    // would fail here as an extra name.
    EXPECT_EQ(names, (std::vector<std::string>{"activities", "activity_laps", "daily_summary", "hrv", "resting_hr",
                                               "sleep", "sync_days", "sync_state"}));

    const struct {
        const char* uri;
        const char* message;
    } wrong[] = {
        {"garmin://schema/other.db", "Invalid database name: other.db (only garmin.db exists)"},
        {"garmin://schema/", "Invalid database name:  (only garmin.db exists)"},
        {"garmin://schema/GARMIN.DB", "Invalid database name: GARMIN.DB (only garmin.db exists)"},
    };
    for (const auto& c : wrong) {
        const auto refused = request("resources/read", Json{{"uri", c.uri}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), (McpError{-32602, c.message}));
    }
}

TEST_F(DispatchTest, ResourcesWithoutADatabaseFile) {
    // The file is looked for before the name is checked: other.db gets the no-data message here,
    // not the invalid-name one it gets when the file exists.
    const McpServer empty = mcp_tool_router(dir / "none" / "garmin.db");
    for (const char* uri : {"garmin://status", "garmin://schema/other.db"}) {
        const auto result =
            handle_mcp_request(empty, "resources/read", Json{{"uri", uri}}, RequestContext{"2025-06-18"});
        ASSERT_FALSE(result);
        // For a resource the missing file is an McpError with -32603. A tool call reports the same
        // words as a result with isError true, so the two must not be merged without care.
        EXPECT_EQ(result.error(), (McpError{-32603, "No Garmin data yet: open the app and sync first"}));
    }
    // Asking for a resource must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

}  // namespace
}  // namespace kestova::mcp
