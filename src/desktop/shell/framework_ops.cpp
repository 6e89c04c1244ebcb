/*
 * Carries out one named request from the page and answers its responder. The entry function tests
 * the name against the allow-list before anything reads the arguments, then serves the version,
 * opener, window and restart requests on the calling thread. What is left goes to a helper that
 * reads the resource id there and hands the rest to a spawned task, so a bad id is refused without
 * starting one.
 */
#include "desktop/shell/framework_ops.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "desktop/shell/url_rules.hpp"
#include "kestova/version.hpp"

namespace kestova::desktop::shell {
namespace {

using Outcome = std::expected<core::Json, std::string>;

std::string invalid_argument(std::string_view name, std::string_view key, std::string_view wanted) {
    return fmt::format("invalid args `{}` for operation `{}`: {} is required", key, name, wanted);
}

// Accepts either of the JSON library's integer kinds. 5 may be held as unsigned and is then cast,
// -5 is signed, while 2^63 exceeds INT64_MAX and gives nullopt, as do 5.0, a text and a missing
// key.
std::optional<std::int64_t> read_rid(const core::Json& args) {
    const auto rid = args.find("rid");
    if (rid == args.end()) return std::nullopt;
    if (rid->is_number_integer() && !rid->is_number_unsigned()) return rid->get<std::int64_t>();
    if (rid->is_number_unsigned() && rid->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        return static_cast<std::int64_t>(rid->get<std::uint64_t>());
    }
    return std::nullopt;
}

void answer(Responder& responder, Outcome outcome) {
    if (outcome) {
        responder.resolve(std::move(*outcome));
    } else {
        responder.reject(std::move(outcome.error()));
    }
}

// Turns a success that carries no value into JSON null, which is what the page's request then
// resolves to.
Outcome done(std::expected<void, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return core::Json(nullptr);
}

// The updater's operations wait on the network, so they leave the main thread.
void run_update_operation(std::string_view name, const core::Json& args, Responder responder,
                          const FrameworkServices& services) {
    std::optional<std::int64_t> rid;
    if (name != "fw:updater.check") {
        rid = read_rid(args);
        if (!rid) {
            responder.reject(invalid_argument(name, "rid", "an integer"));
            return;
        }
    }
    // The closure outlives this call, so it copies the name and shares ownership of the service
    // and the responder instead of referring to the caller's objects.
    auto shared = std::make_shared<Responder>(std::move(responder));
    services.tasks->spawn([operation = std::string(name), rid, updates = services.updates, shared] {
        auto& service = *updates;
        Outcome outcome;
        if (operation == "fw:updater.check") {
            outcome = service.check();
        } else if (operation == "fw:updater.download") {
            outcome = service.download(*rid);
        } else if (operation == "fw:updater.install") {
            outcome = service.install(*rid);
        } else {
            // Only fw:resources.close is left here. A name added to the allow-list without a
            // branch of its own would also end up here and be handled as a close.
            outcome = service.close(*rid);
        }
        if (!outcome) core::logger("kestova_lib::shell")->warn("{} failed: {}", operation, outcome.error());
        answer(*shared, std::move(outcome));
    });
}

}  // namespace

void run_framework_operation(std::string_view name, const core::Json& args, Responder responder,
                             const FrameworkServices& services) {
    if (std::find(allowed_operations.begin(), allowed_operations.end(), name) == allowed_operations.end()) {
        responder.reject(fmt::format("operation {} is not allowed", name));
        return;
    }
    if (name == "fw:app.version") {
        responder.resolve(kestova::version);
    } else if (name == "fw:opener.open_url") {
        const auto url = args.find("url");
        if (url == args.end() || !url->is_string()) {
            responder.reject(invalid_argument(name, "url", "a text"));
            return;
        }
        const auto& text = url->get_ref<const std::string&>();
        if (auto allowed = check_open_url(text); !allowed) {
            responder.reject(std::move(allowed.error()));
            return;
        }
        answer(responder, done(services.window->open_url(text)));
    } else if (name == "fw:window.start_dragging") {
        answer(responder, done(services.window->start_dragging()));
    } else if (name == "fw:window.toggle_maximize") {
        answer(responder, done(services.window->toggle_maximize()));
    } else if (name == "fw:process.restart") {
        // Control comes back from restart() only when the exec failed, so its text can go straight
        // into a rejection.
        responder.reject(services.window->restart());
    } else {
        run_update_operation(name, args, std::move(responder), services);
    }
}

}  // namespace kestova::desktop::shell
