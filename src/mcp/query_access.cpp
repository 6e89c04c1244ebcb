/*
 * Opens the database for one call and sorts the ways this can fail into "no data" and real errors.
 * open_query_db does the opening and checks for a schema; open_data_db picks the path and reduces
 * the outcome to a DataDbFailure, in which an empty error stands for no data. tool_answer and
 * resource_error then word that failure for the two kinds of caller.
 */
#include "mcp/query_access.hpp"

#include <system_error>

#include "db/store.hpp"

namespace kestova::mcp {

std::expected<db::Connection, QueryError> open_query_db(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code reports a failed lookup instead of throwing. `error` is
    // filled in by the left operand, so it has to be tested on the right.
    if (!std::filesystem::exists(std::filesystem::status(path, error)) || error) {
        return std::unexpected(QueryError::no_data());
    }
    auto connection = db::open_read_only(path);
    if (!connection) return std::unexpected(QueryError::message(connection.error().message()));
    // A file before its schema (created by a writer that has not committed it yet, or left empty)
    // holds no data either.
    auto ready = db::has_schema(*connection);
    if (!ready) return std::unexpected(QueryError::message(ready.error().message()));
    if (!*ready) return std::unexpected(QueryError::no_data());
    return std::move(*connection);
}

std::expected<OpenedDb, DataDbFailure> open_data_db(const McpServer& server) {
    std::filesystem::path path;
    if (server.db_path()) {
        path = *server.db_path();
    } else {
        auto resolved = db::database_path();
        // Failing to work out the default path is an error of its own, not "no data".
        if (!resolved) return std::unexpected(DataDbFailure{McpError{internal_error, resolved.error().message()}});
        path = std::move(*resolved);
    }
    auto connection = open_query_db(path);
    if (!connection) {
        if (connection.error().kind() == QueryError::Kind::NoData) return std::unexpected(DataDbFailure{});
        return std::unexpected(DataDbFailure{McpError{internal_error, connection.error().display()}});
    }
    // The path is moved only now, after its last use in opening the connection.
    return OpenedDb{std::move(*connection), std::move(path)};
}

// No data becomes a normal result marked as an error inside, whereas other failures become a
// JSON-RPC error. The dereference relies on no_data() having ruled out an empty error.
McpResult tool_answer(const DataDbFailure& failure) {
    if (failure.no_data()) return no_data_result();
    return std::unexpected(*failure.error);
}

// A resource read reports no data as a JSON-RPC error, unlike the tools.
McpError resource_error(const DataDbFailure& failure) {
    if (failure.no_data()) return McpError{internal_error, std::string(no_data_text)};
    return *failure.error;
}

}  // namespace kestova::mcp
