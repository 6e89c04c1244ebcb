#pragma once
// The MCP stdio mode: serves garmin.db to one MCP client over standard input and output until the
// client closes its end. Standard output carries nothing but protocol messages; the only other
// output is one line on standard error when the mode fails to start or stops with an error:
//   "zuvaza VOV: cannot start the async runtime: …"  (status 1)
//   "zuvaza VOV: failed to start: …"                 (status 1; e.g. input ended before initialize)
//   "zuvaza VOV: stopped with an error: …"           (status 1)
// A session that ends because the input ended returns 0 and writes nothing.

#include <string_view>

namespace kestova::mcp {

// The first command-line argument that starts this mode; Claude Desktop's entry for the
// executable passes it as its one argument.
inline constexpr std::string_view mcp_stdio_argument = "--mcp-stdio";

// The entry of `kestova --mcp-stdio`: ignores SIGPIPE (a client that closes its end must not kill
// the process mid-answer) and serves the standard streams. Returns the exit status.
int run_mcp_stdio();

// Serves the given descriptors with a server on the default database path.
int serve_mcp_stdio(int input_fd, int output_fd, int error_fd);

}  // namespace kestova::mcp
