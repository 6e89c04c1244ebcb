/*
 * Routes a request by its method name to the tool table, the resource functions or a fixed answer,
 * and gives method_not_found for a name it does not know. Parameters are checked here only as far
 * as routing needs: a tool's name and that its arguments are an object, or a resource's uri. The
 * tool handler then reads the arguments itself. The negotiated protocol version changes two
 * answers, that of `ping` and the error code handed to resource reads.
 */
#include "mcp/dispatch.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "mcp/params.hpp"
#include "mcp/resources.hpp"
#include "mcp/session.hpp"

namespace kestova::mcp {
namespace {

McpError not_found(std::string_view method) { return McpError{method_not_found, std::string(method)}; }

McpError bad_params(std::string_view message) {
    return McpError{invalid_params, fmt::format("Invalid params: {}", message)};
}

// Compares the versions as text, character by character, which orders them by date as long as they
// are written year first. The empty version held before `initialize` sorts below a non-empty one
// and so does not count as stateless.
bool stateless(const RequestContext& context) { return context.protocol_version >= stateless_protocol_version; }

Json list_tools(const McpServer& server) {
    std::vector<const Tool*> tools;
    for (const Tool& tool : server.tools())
        tools.push_back(&tool);
    // Sorting pointers by name gives clients a stable order and leaves the server's own table as
    // it was.
    std::sort(tools.begin(), tools.end(), [](const Tool* a, const Tool* b) { return a->name < b->name; });
    Json list = Json::array();
    for (const Tool* tool : tools) {
        Json entry = Json::object();
        entry["name"] = tool->name;
        entry["description"] = tool->description;
        entry["inputSchema"] = *tool->input_schema;
        list.push_back(std::move(entry));
    }
    Json result = Json::object();
    result["tools"] = std::move(list);
    return result;
}

McpResult call_tool(const McpServer& server, const Json& params) {
    // Params are null when the request has none, and the field reader requires an object, so this
    // case gets the missing-field message here.
    if (!params.is_object()) return std::unexpected(bad_params("missing field `name`"));
    auto name = string_field(params, "name");
    if (!name) return std::unexpected(bad_params(name.error()));
    // Static, so that the pointer below stays valid when the call brings no arguments; an explicit
    // null is treated the same way. Handlers can therefore rely on getting an object.
    static const Json no_arguments = Json::object();
    const Json* arguments = &no_arguments;
    if (const auto found = params.find("arguments"); found != params.end() && !found->is_null()) {
        if (!found->is_object()) return std::unexpected(bad_params("arguments must be an object"));
        arguments = &*found;
    }
    const Tool* tool = server.find_tool(*name);
    // The method itself, tools/call, exists, so an unknown tool is an error in the params and not
    // method_not_found.
    if (!tool) return std::unexpected(McpError{invalid_params, "tool not found"});
    return tool->handler(server, *arguments);
}

McpResult read(const McpServer& server, const Json& params, const RequestContext& context) {
    if (!params.is_object()) return std::unexpected(bad_params("missing field `uri`"));
    auto uri = string_field(params, "uri");
    if (!uri) return std::unexpected(bad_params(uri.error()));
    // The code for an unknown resource is chosen here because read_resource is not given the
    // protocol version: -32602 for a stateless one, -32002 otherwise.
    return read_resource(server, *uri, stateless(context) ? invalid_params : resource_not_found);
}

Json server_discovery() {
    Json versions = Json::array();
    for (const auto version : supported_protocol_versions)
        versions.push_back(version);
    Json result = Json::object();
    result["supportedVersions"] = std::move(versions);
    // Kept in a named variable because items() only refers to the object it walks; called on a
    // temporary, it could leave the loop with a destroyed one. The entries land beside
    // supportedVersions at the top level of the result.
    const Json info = McpServer::server_info();
    for (const auto& [key, value] : info.items())
        result[key] = value;
    return result;
}

}  // namespace

McpResult handle_mcp_request(const McpServer& server, std::string_view method, const Json& params,
                             const RequestContext& context) {
    if (method == "tools/call") return call_tool(server, params);
    if (method == "tools/list") return list_tools(server);
    if (method == "resources/read") return read(server, params, context);
    if (method == "resources/list") return resource_list();
    if (method == "resources/templates/list") return resource_template_list();
    if (method == "ping") {
        // A stateless session gets -32601 for `ping`, just as for a method that does not exist.
        if (stateless(context)) return std::unexpected(not_found(method));
        return Json::object();
    }
    if (method == "prompts/list") return Json::object({{"prompts", Json::array()}});
    if (method == "completion/complete")
        return Json::object({{"completion", Json::object({{"values", Json::array()}})}});
    if (method == "server/discover") return server_discovery();
    return std::unexpected(not_found(method));
}

}  // namespace kestova::mcp
