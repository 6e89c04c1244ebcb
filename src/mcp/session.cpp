/*
 * Turns each incoming line into at most one answer line, depending on the phase of the session.
 * handle_line parses the message and passes requests to open until an initialize succeeds, and to
 * serve from then on. Both use initialize, which checks the parameters and stores the client's
 * data and the negotiated version. A failed opening is final: later lines get no answer, and
 * failure() holds the reason for the caller to report.
 */
#include "mcp/session.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "mcp/dispatch.hpp"
#include "mcp/params.hpp"

namespace kestova::mcp {
namespace {

std::string answer(const Json& id, const McpResult& result) {
    return result ? result_line(id, *result) : error_line(id, result.error());
}

McpError bad_params(std::string message) { return McpError{invalid_params, "Invalid params: " + message}; }

// Either result is a view of a constant, never of the request's text. "2025-06-18" comes back as
// itself, while an unlisted "2024-01-01" gives "2025-11-25".
std::string_view negotiate_protocol_version(std::string_view requested) {
    const auto* found = std::find(supported_protocol_versions.begin(), supported_protocol_versions.end(), requested);
    return found != supported_protocol_versions.end() ? *found : fallback_protocol_version;
}

}  // namespace

std::optional<std::string> Session::handle_line(std::string_view line) {
    if (phase_ == Phase::Failed) return std::nullopt;
    // Blank lines carry no message; they are not worth an error.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return std::nullopt;

    Message message = read_message(line);
    if (auto* bad = std::get_if<Malformed>(&message)) return error_line(bad->id, bad->error);
    // Notifications (initialized, cancelled, progress) need nothing from a server that works one
    // request at a time, and this server sends no requests whose responses it would wait for.
    auto* request = std::get_if<Request>(&message);
    if (!request) return std::nullopt;
    return phase_ == Phase::Opening ? open(*request) : serve(*request);
}

std::string Session::handle_too_long(std::size_t bytes) const {
    // The id is null because the line was never parsed, so the request's own id is unknown. The
    // phase stays as it was.
    return error_line(nullptr, McpError{invalid_request, fmt::format("Invalid request: the line is {} bytes long; a "
                                                                     "message may take at most {} bytes",
                                                                     bytes, max_message_bytes)});
}

std::optional<std::string> Session::open(const Request& request) {
    if (request.method == "initialize") {
        auto result = initialize(request.params);
        // A refused initialize leaves the phase at Opening, so the client may try again.
        if (result) phase_ = Phase::Serving;
        return answer(request.id, result);
    }
    if (request.method == "ping" || request.method == "server/discover") {
        return answer(request.id, handle_mcp_request(server_, request.method, request.params, RequestContext{}));
    }
    phase_ = Phase::Failed;
    // This text is for the caller; the client gets the shorter error below. Writing the method as
    // JSON quotes it and escapes line breaks, which keeps the report on one line.
    failure_ =
        fmt::format("expected an initialize request, got the request {}", core::to_compact_json(Json(request.method)));
    return error_line(request.id, McpError{invalid_request, "Invalid request: the session is not initialized"});
}

std::optional<std::string> Session::serve(const Request& request) {
    // A repeated initialize negotiates again; if it is refused, the earlier version and client
    // data stay in force.
    if (request.method == "initialize") return answer(request.id, initialize(request.params));
    auto result = handle_mcp_request(server_, request.method, request.params, RequestContext{protocol_version_});
    // Versions are dates written year first, so comparing the strings compares the dates:
    // "2025-11-25" sorts before "2026-07-28" and gets no resultType. Errors never get one.
    if (result && result->is_object() && protocol_version_ >= stateless_protocol_version) {
        (*result)["resultType"] = "complete";
    }
    return answer(request.id, result);
}

McpResult Session::initialize(const Json& params) {
    if (!params.is_object()) return std::unexpected(bad_params("missing field `protocolVersion`"));
    auto requested = string_field(params, "protocolVersion");
    if (!requested) return std::unexpected(bad_params(requested.error()));
    // Only the check matters here; the value itself is kept as part of peer_info_.
    if (auto capabilities = object_field(params, "capabilities"); !capabilities) {
        return std::unexpected(bad_params(capabilities.error()));
    }
    auto client = object_field(params, "clientInfo");
    if (!client) return std::unexpected(bad_params(client.error()));
    for (const char* key : {"name", "version"}) {
        if (auto field = string_field(**client, key); !field) {
            return std::unexpected(bad_params(fmt::format("clientInfo: {}", field.error())));
        }
    }

    // State changes only from here on, after every check has passed.
    peer_info_ = params;
    protocol_version_ = negotiate_protocol_version(*requested);
    Json result = Json::object();
    result["protocolVersion"] = protocol_version_;
    // Needs a name of its own: items() refers to the object, and a temporary could be gone before
    // the loop runs.
    const Json info = McpServer::server_info();
    for (const auto& [key, value] : info.items())
        result[key] = value;
    return result;
}

}  // namespace kestova::mcp
