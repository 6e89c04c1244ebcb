#pragma once
// JSON-RPC 2.0 as the MCP stdio transport carries it: one message per line. read_message sorts a
// line into a request, a notification, a response (which this server never asks for, so it is
// ignored) or something malformed that is answered with an error (a line that is not one JSON
// text in UTF-8, or nests deeper than the shared reader allows, is a parse error). Ids are strings or integers;
// params, when given, are an object. Error objects carry a code and a message, never `data`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "core/json.hpp"

namespace kestova::mcp {

using core::Json;

// The longest line that holds one message.
inline constexpr std::size_t max_message_bytes = std::size_t{16} * 1024 * 1024;

inline constexpr std::int32_t parse_error = -32700;
inline constexpr std::int32_t invalid_request = -32600;
inline constexpr std::int32_t method_not_found = -32601;
inline constexpr std::int32_t invalid_params = -32602;
inline constexpr std::int32_t internal_error = -32603;
inline constexpr std::int32_t resource_not_found = -32002;

// The error member of a JSON-RPC response.
struct McpError {
    std::int32_t code;
    std::string message;
    friend bool operator==(const McpError&, const McpError&) = default;
};

// A method's answer: the result object, or the error to send in its place.
using McpResult = std::expected<Json, McpError>;

struct Request {
    Json id;  // a string or an integer
    std::string method;
    Json params;  // an object, or null when the request has none
};

struct Notification {
    std::string method;
    Json params;
};

struct Response {};

// Not a message that can be worked: answered with `error`; `id` is null unless it could be read.
struct Malformed {
    Json id;
    McpError error;
};

using Message = std::variant<Request, Notification, Response, Malformed>;

Message read_message(std::string_view line);

// One response line each, without the line feed.
std::string result_line(const Json& id, const Json& result);
std::string error_line(const Json& id, const McpError& error);

}  // namespace kestova::mcp
