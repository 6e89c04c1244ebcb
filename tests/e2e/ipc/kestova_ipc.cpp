// kestova-ipc COMMAND [ARGS_JSON]: runs one IPC command the way the window's bridge hands it on,
// through the real invoke handler, with the headless host (no windows), the store in the XDG
// folders of the environment and the Secret Service token store. ARGS_JSON is a JSON object, {}
// when left out. Prints one line, {"ok":true,"value":V} or {"ok":false,"error":E} with E the
// rejection value as the page would get it, and exits 0; events emitted meanwhile go to standard
// error, one JSON line {"event":NAME,"payload":P} each. A usage error exits 2. A test tool: the
// Garmin endpoints come from the environment (tests/support/test_endpoints.hpp).

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "core/json.hpp"
#include "desktop/dispatch_invoke.hpp"
#include "desktop/headless_host.hpp"
#include "desktop/make_app.hpp"
#include "platform/credential_store.hpp"
#include "platform/process.hpp"
#include "support/test_endpoints.hpp"

namespace {

using kestova::core::Json;

int usage(const std::string& why) {
    std::fprintf(stderr, "kestova-ipc: %s\nusage: kestova-ipc COMMAND [ARGS_JSON]\n", why.c_str());
    return 2;
}

void print_line(std::FILE* stream, const Json& value) {
    const std::string line = kestova::core::to_compact_json(value) + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return usage("expected a command and at most one argument object");
    Json args = Json::object();
    if (argc == 3) {
        auto parsed = kestova::core::parse_json(argv[2]);
        if (!parsed) return usage("ARGS_JSON is not JSON: " + parsed.error().text());
        if (!parsed->is_object()) return usage("ARGS_JSON must be a JSON object");
        args = std::move(*parsed);
    }
    auto executable = kestova::platform::current_executable();
    if (!executable) return usage("cannot find the running executable: " + executable.error().message());

    auto host = std::make_shared<kestova::desktop::HeadlessHost>([](std::string_view event, const Json& payload) {
        print_line(stderr, Json{{"event", event}, {"payload", payload}});
    });
    auto app = kestova::desktop::make_app(kestova::desktop::AppSetup{
        .endpoints = kestova::testing::endpoints_from_environment(),
        .executable = std::move(*executable),
        .host = host,
        .credentials = kestova::platform::system_credential_store(),
    });
    if (!app) {
        std::fprintf(stderr, "kestova-ipc: %s\n", app.error().text().c_str());
        return 1;
    }

    // The answer is queued behind the events emitted before it, as the page would see them.
    std::promise<Json> answered;
    auto line = answered.get_future();
    kestova::desktop::Responder responder([&](bool ok, Json value) {
        host->post([&answered, ok, value = std::move(value)] {
            answered.set_value(ok ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", value}});
        });
    });
    kestova::desktop::dispatch_invoke(*app, kestova::desktop::Invoke{argv[1], std::move(args), std::move(responder)});
    print_line(stdout, line.get());
    // Tasks the command started (a sync, say) may still wait on the network: end without them.
    std::_Exit(0);
}
