#pragma once
// The MCP session over a stream of lines: the opening handshake, protocol-version negotiation and
// the service loop's handling of each message. It knows nothing of file descriptors: it takes one
// incoming line and returns the line to answer with, if any.
//
// Opening: `ping` and `server/discover` are answered; notifications, responses and malformed
// lines do not end it (malformed ones are answered with their error); a valid `initialize` opens
// the session; any other request fails the opening. Serving: every request goes to the request
// handler; notifications and responses get no answer.
//
// Negotiation: a requested protocol version that the server supports is answered with itself;
// any other is answered with "2025-11-25", the newest revision that still opens with
// `initialize` (the newest supported one has no such handshake, and clients that sent
// `initialize` drop a server that answers with it).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/jsonrpc.hpp"
#include "mcp/server.hpp"

namespace kestova::mcp {

inline constexpr std::array<std::string_view, 5> supported_protocol_versions = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28",
};
inline constexpr std::string_view fallback_protocol_version = "2025-11-25";
// From this revision on there is no `initialize`, `ping` is gone and results carry a resultType.
inline constexpr std::string_view stateless_protocol_version = "2026-07-28";

class Session {
public:
    enum class Phase { Opening, Serving, Failed };

    explicit Session(const McpServer& server) : server_(server) {}

    // The answer to one incoming line, if it needs one.
    std::optional<std::string> handle_line(std::string_view line);
    // The answer to a line that was too long to read (`bytes` long).
    std::string handle_too_long(std::size_t bytes) const;

    Phase phase() const { return phase_; }
    // Why the opening failed (Phase::Failed).
    const std::string& failure() const { return failure_; }
    // The negotiated protocol version; empty until `initialize`.
    const std::string& protocol_version() const { return protocol_version_; }
    // The client's initialize parameters, as last sent.
    const Json& peer_info() const { return peer_info_; }

private:
    std::optional<std::string> open(const Request& request);
    std::optional<std::string> serve(const Request& request);
    McpResult initialize(const Json& params);

    const McpServer& server_;
    Phase phase_ = Phase::Opening;
    std::string failure_;
    std::string protocol_version_;
    Json peer_info_;
};

}  // namespace kestova::mcp
