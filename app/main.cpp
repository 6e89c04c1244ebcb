// The entry switch: `kestova --mcp-stdio` serves garmin.db over MCP; any other command line starts
// the desktop application. Only the first argument is looked at, and only compared.

#include <cstdio>
#include <string_view>

#include "mcp/stdio.hpp"

namespace {

// The desktop start-up. This build has no desktop module to hand over to.
int run_desktop() {
    std::fputs("kestova: the desktop application is not part of this build\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // argc may be 0 (a launcher can pass an empty argv): then there is no first argument.
    if (argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kestova::mcp::mcp_stdio_argument) {
        return kestova::mcp::run_mcp_stdio();
    }
    return run_desktop();
}
