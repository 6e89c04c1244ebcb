#pragma once
// McpServer: the MCP server value. It holds the optional database path that every tool call and
// resource read opens (absent: each call resolves the default path anew) and the table of the
// eight tools. mcp_tool_router builds it once per process; it is only read afterwards. Building
// it neither resolves the database path nor touches the database.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "mcp/jsonrpc.hpp"

namespace kestova::mcp {

class McpServer;

// Answers one tool call: a tool result, or the error to send in its place. `arguments` is the
// call's arguments object (an empty object when the call has none).
using ToolHandler = McpResult (*)(const McpServer& server, const Json& arguments);

struct Tool {
    std::string_view name;
    std::string_view description;
    std::shared_ptr<const Json> input_schema;  // shared by the tools that take the same parameters
    ToolHandler handler;
};

inline constexpr std::string_view server_name = "Zuvaza VOV";

class McpServer {
public:
    McpServer(std::optional<std::filesystem::path> db_path, std::vector<Tool> tools)
        : db_path_(std::move(db_path)), tools_(std::move(tools)) {}

    const std::optional<std::filesystem::path>& db_path() const { return db_path_; }
    // In the order the router entered them.
    const std::vector<Tool>& tools() const { return tools_; }
    // Exact, case-sensitive match; null when no tool has that name.
    const Tool* find_tool(std::string_view name) const;

    // The server's description for `initialize`: {"capabilities":{"resources":{},"tools":{}},
    // "serverInfo":{"name":"Zuvaza VOV","version":<the application's version>}}.
    static Json server_info();

private:
    std::optional<std::filesystem::path> db_path_;
    std::vector<Tool> tools_;
};

McpServer mcp_tool_router(std::optional<std::filesystem::path> db_path);

}  // namespace kestova::mcp
