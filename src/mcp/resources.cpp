/*
 * Describes the two resources to clients and answers reads of them. read_resource sorts the URI
 * into status, schema or unknown, opens the database, has one of the two builders make a document
 * and wraps that document as text. The builders report failures as ToolError, which is turned into
 * a protocol error in one place at the end. The connection is local to the read, so the documents
 * must hold their own data and never refer back to it.
 */
#include "mcp/resources.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "db/connection.hpp"
#include "mcp/query_access.hpp"
#include "mcp/query_errors.hpp"
#include "mcp/read_only_select.hpp"
#include "mcp/sync_status.hpp"

namespace kestova::mcp {
namespace {

constexpr std::string_view status_resource_uri = "garmin://status";
constexpr std::string_view schema_resource_prefix = "garmin://schema/";
constexpr const char* json_mime_type = "application/json";

// The key for the address is a parameter because a fixed resource uses "uri" and a template
// "uriTemplate"; the other members are the same for both.
Json descriptor(const char* uri_key, std::string_view uri, const char* name, const char* description) {
    Json entry = Json::object();
    entry[uri_key] = uri;
    entry["name"] = name;
    entry["description"] = description;
    entry["mimeType"] = json_mime_type;
    return entry;
}

// Paths are bytes here; text that is not UTF-8 is replaced when the document is written.
std::string path_text(const std::filesystem::path& path) { return path.string(); }

ToolResult<Json> status_resource_json(db::Connection& connection, const std::filesystem::path& path) {
    const std::string text = path_text(path);
    auto status = sync_status_json(connection);
    if (!status) return std::unexpected(std::move(status.error()));
    Json database = Json::object();
    database["name"] = database_name;
    database["path"] = text;
    Json document = Json::object();
    document["sync_status"] = std::move(*status);
    document["paths"] = Json::object({{"db_path", text}});
    // Json::array keeps this a list of one entry, so clients can loop over it.
    document["databases"] = Json::array({std::move(database)});
    return document;
}

ToolResult<Json> schema_resource_json(db::Connection& connection, const std::filesystem::path& path,
                                      std::string_view name) {
    if (name != database_name) {
        return std::unexpected(
            ToolError::invalid_params(fmt::format("Invalid database name: {} (only {} exists)", name, database_name)));
    }
    // The runner uses column names as JSON keys, so the alias create_sql is part of the answer's
    // format. Views and indexes are left out by the type test, SQLite's internal tables such as
    // sqlite_sequence by the name test, and the sort keeps the order stable between reads.
    auto tables =
        run_read_only_select(connection,
                             "SELECT name, sql AS create_sql FROM sqlite_master WHERE type = 'table' AND name "
                             "NOT LIKE 'sqlite_%' ORDER BY name");
    if (!tables) return std::unexpected(tool_error_from_query_error(tables.error()));
    Json document = Json::object();
    document["database"] = database_name;
    document["path"] = path_text(path);
    // Created as an array up front, so a database without tables gives [] and not null.
    Json list = Json::array();
    for (auto& table : *tables)
        list.push_back(std::move(table));
    document["tables"] = std::move(list);
    return document;
}

// {"contents":[{"uri":…,"mimeType":"application/json","text":<document, compact>}]}
Json json_text_resource(std::string_view uri, const Json& document) {
    Json content = Json::object();
    content["uri"] = uri;
    content["mimeType"] = json_mime_type;
    // The document goes in as a string, so a client has to parse the text a second time to reach
    // its members.
    content["text"] = core::to_compact_json(document);
    Json result = Json::object();
    result["contents"] = Json::array({std::move(content)});
    return result;
}

}  // namespace

Json resource_list() {
    Json list = Json::object();
    list["resources"] = Json::array({descriptor("uri", status_resource_uri, "garmin_status",
                                                "Sync status, resolved paths, and discovered database list.")});
    return list;
}

Json resource_template_list() {
    Json list = Json::object();
    list["resourceTemplates"] = Json::array({descriptor("uriTemplate", "garmin://schema/{database}", "garmin_schema",
                                                        "Table names and CREATE statements for a GarminDB file.")});
    return list;
}

McpResult read_resource(const McpServer& server, std::string_view uri, std::int32_t unknown_code) {
    const bool status = uri == status_resource_uri;
    const bool schema = !status && uri.starts_with(schema_resource_prefix);
    // An unknown URI is answered before the database is opened, so it gets the same error whether
    // or not the file exists.
    if (!status && !schema) return std::unexpected(McpError{unknown_code, fmt::format("Unknown resource: {}", uri)});

    // The database is opened first: a schema URI with a wrong name meets a missing file first.
    auto opened = open_data_db(server);
    if (!opened) return std::unexpected(resource_error(opened.error()));
    auto document =
        status ? status_resource_json(opened->connection, opened->path)
               : schema_resource_json(opened->connection, opened->path, uri.substr(schema_resource_prefix.size()));
    if (!document) return std::unexpected(to_mcp_error(document.error()));
    return json_text_resource(uri, *document);
}

}  // namespace kestova::mcp
