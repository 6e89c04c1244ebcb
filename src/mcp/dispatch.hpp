#pragma once
// handle_mcp_request: the answer to every request of a session other than `initialize`. The
// program answers the resource methods and, through the tool table, `tools/list` and
// `tools/call`; every other method gets the default answer an MCP server gives (`ping` an empty
// result, `prompts/list` no prompts, `completion/complete` no values, the rest -32601 with the
// method's name).

#include <string_view>

#include "mcp/jsonrpc.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

struct RequestContext {
    // The negotiated protocol version; empty before `initialize`.
    std::string_view protocol_version;
};

// `params` is the request's params object, or null when it has none.
McpResult handle_mcp_request(const McpServer& server, std::string_view method, const Json& params,
                             const RequestContext& context);

}  // namespace kestova::mcp
