/*
 * Covers both directions of the wire format: read_message turns a line into one alternative of the
 * Message variant, and result_line and error_line turn an answer back into a line. The checks in
 * read_message run in a fixed order, which decides both how a message is sorted and whether an
 * error can carry the sender's id.
 */
#include "mcp/jsonrpc.hpp"

namespace kestova::mcp {
namespace {

// An id of 1 is accepted, but 1.0 is held as a floating point number and refused.
bool is_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

Malformed malformed(Json id, std::int32_t code, std::string message) {
    return Malformed{std::move(id), McpError{code, std::move(message)}};
}

// The value is moved out but its key stays in the object. An absent key and an explicit null both
// give null, so a caller that must tell them apart has to ask contains.
Json take(Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? Json(nullptr) : std::move(*found);
}

}  // namespace

Message read_message(std::string_view line) {
    // The shared reader refuses deep nesting too: copying or writing a tree of a million levels
    // would overflow the stack.
    auto parsed = core::parse_json(line);
    if (!parsed) return malformed(nullptr, parse_error, "Parse error: " + parsed.error().text());
    Json message = std::move(*parsed);
    if (message.is_array()) {
        return malformed(nullptr, invalid_request, "Invalid request: batches are not supported");
    }
    if (!message.is_object()) {
        return malformed(nullptr, invalid_request, "Invalid request: a message is a JSON object");
    }

    const bool has_id = message.contains("id");
    Json id = take(message, "id");
    // A copy, because the id itself is still needed for the Request. Errors found before the id
    // has been checked send this one, which is null for an unusable id such as [1].
    Json known_id = is_id(id) ? id : Json(nullptr);

    const auto version = message.find("jsonrpc");
    if (version == message.end() || !version->is_string() || *version != "2.0") {
        return malformed(std::move(known_id), invalid_request, "Invalid request: jsonrpc must be \"2.0\"");
    }

    const auto method = message.find("method");
    if (method == message.end()) {
        // The id is required here: a result without one falls through to the "no method" error.
        if (has_id && (message.contains("result") || message.contains("error"))) {
            return Response{};
        }
        return malformed(std::move(known_id), invalid_request, "Invalid request: no method");
    }
    if (!method->is_string()) {
        return malformed(std::move(known_id), invalid_request, "Invalid request: method must be a string");
    }
    std::string name = method->get<std::string>();
    Json params = take(message, "params");

    // This must come before the id check. A missing id makes a notification, while "id": null is
    // present and is refused below. The params of a notification are passed on unchecked.
    if (!has_id) {
        return Notification{std::move(name), std::move(params)};
    }
    if (!is_id(id)) {
        return malformed(nullptr, invalid_request, "Invalid request: id must be a string or an integer");
    }
    if (!params.is_null() && !params.is_object()) {
        return malformed(std::move(id), invalid_params, "Invalid params: params must be an object");
    }
    return Request{std::move(id), std::move(name), std::move(params)};
}

std::string result_line(const Json& id, const Json& result) {
    // Written in one pass: a result can be large.
    core::JsonWriter line;
    line.begin_object();
    line.member("jsonrpc", "2.0");
    line.member("id", id);
    line.member("result", result);
    line.end_object();
    return line.take();
}

// An error for a message whose id could not be read is written with "id": null.
std::string error_line(const Json& id, const McpError& error) {
    core::JsonWriter line;
    line.begin_object();
    line.member("jsonrpc", "2.0");
    line.member("id", id);
    line.key("error");
    line.begin_object();
    line.member("code", std::int64_t{error.code});
    line.member("message", error.message);
    line.end_object();
    line.end_object();
    return line.take();
}

}  // namespace kestova::mcp
