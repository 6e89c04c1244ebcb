#pragma once
// Per-call database access of the MCP mode: every tool call and resource read opens its own
// read-only connection (busy timeout, query_only, no migration) and closes it when it ends. The
// MCP mode never creates, writes or migrates garmin.db: a missing file is "no data".

#include <expected>
#include <filesystem>
#include <optional>

#include "db/connection.hpp"
#include "mcp/jsonrpc.hpp"
#include "mcp/query_errors.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

// NoData when nothing exists at `path` (a path whose metadata cannot be read counts as missing)
// or the file has no schema yet; Message with the AppError's display text when the open, or the
// read of the schema version, fails.
std::expected<db::Connection, QueryError> open_query_db(const std::filesystem::path& path);

struct OpenedDb {
    db::Connection connection;
    std::filesystem::path path;  // the path it was opened on
};

// Why open_data_db opened nothing: the file does not exist (no error), or a ready error -32603.
struct DataDbFailure {
    std::optional<McpError> error;
    bool no_data() const { return !error; }
};

// Opens the server's database path, or the default one when it has none.
std::expected<OpenedDb, DataDbFailure> open_data_db(const McpServer& server);

// A tool's answer when open_data_db failed: the no-data result, or the error.
McpResult tool_answer(const DataDbFailure& failure);
// A resource read's answer: no data is the error -32603 with the no-data text.
McpError resource_error(const DataDbFailure& failure);

}  // namespace kestova::mcp
