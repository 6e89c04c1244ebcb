/*
 * Gives each test its own database, with one way to fill it and one way to ask. put, state and
 * exec write through the writer connection, while the reading helpers build on each other: rows
 * parses what text returns, text and error use call, and call wraps its arguments for request. The
 * server is built with the fixture, before SetUp creates the file, so it only needs the path at
 * that point.
 */
#pragma once
// A garmin.db in a temporary folder, written through the store's own writes, and a server on it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/table.hpp"
#include "db/tables/activity.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/server.hpp"
#include "support/temp_dir.hpp"

namespace kestova::mcp::test {

using Columns = std::vector<std::pair<std::string_view, db::SqlValue>>;

class McpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::open_read_write(path);
        ASSERT_TRUE(opened) << opened.error().message();
        writer.emplace(std::move(*opened));
    }

    // Upserts one row of a data table; raw_json is added.
    void put(std::string_view table, Columns columns) {
        std::vector<std::string_view> names;
        std::vector<db::SqlValue> values;
        for (auto& [name, value] : columns) {
            names.push_back(name);
            values.push_back(std::move(value));
        }
        // Callers leave raw_json out of columns, or the name would be passed twice.
        names.push_back("raw_json");
        values.emplace_back(std::string("{}"));
        const auto written = db::upsert_row(*writer, table, names, values);
        ASSERT_TRUE(written) << written.error().message();
    }

    void state(std::string_view key, std::string_view value) {
        ASSERT_TRUE(db::upsert_sync_state(*writer, key, value, value));
    }

    void exec(std::string_view sql) {
        const auto done = writer->execute(sql);
        ASSERT_TRUE(done) << done.error().message();
    }

    McpResult request(std::string_view method, const Json& params = nullptr) const {
        return handle_mcp_request(server, method, params, RequestContext{"2025-06-18"});
    }

    McpResult call(std::string_view tool, const Json& arguments = Json::object()) const {
        return request("tools/call", Json{{"name", tool}, {"arguments", arguments}});
    }

    // The text of a successful, non-error tool result.
    std::string text(std::string_view tool, const Json& arguments = Json::object()) const {
        const auto result = call(tool, arguments);
        // A tool can fail in two ways: with an McpError, caught here, or with a result whose
        // isError is true, which the check below reports.
        if (!result) {
            ADD_FAILURE() << tool << ": error " << result.error().code << " " << result.error().message;
            return {};
        }
        EXPECT_EQ(result->at("isError"), false) << core::to_compact_json(*result);
        return result->at("content").at(0).at("text").get<std::string>();
    }

    Json rows(std::string_view tool, const Json& arguments = Json::object()) const {
        return Json::parse(text(tool, arguments));
    }

    // Only an McpError counts here. A result with isError true, such as the no-data one, fails the
    // test.
    McpError error(std::string_view tool, const Json& arguments = Json::object()) const {
        const auto result = call(tool, arguments);
        if (result) {
            ADD_FAILURE() << tool << ": expected an error, got " << core::to_compact_json(*result);
            return {};
        }
        return result.error();
    }

    // The order of these members matters: path is built from dir, and server from path.
    // Destruction runs backwards, so writer is gone before dir is.
    testing::TempDir dir;
    std::filesystem::path path = dir / "garmin.db";
    std::optional<db::Connection> writer;
    McpServer server = mcp_tool_router(path);
};

}  // namespace kestova::mcp::test
