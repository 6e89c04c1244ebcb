/*
 * Rejects an invoke whose name no command took; its responder can still answer then, because
 * invoke_handler moves from the invoke only for a name it knows.
 */
#include "desktop/dispatch_invoke.hpp"

#include <fmt/format.h>

#include "desktop/invoke_handler.hpp"

namespace kestova::desktop {

void dispatch_invoke(const AppHandle& app, Invoke invoke) {
    if (!invoke_handler(app, invoke)) {
        invoke.responder.reject(fmt::format("Command {} not found", invoke.command));
    }
}

}  // namespace kestova::desktop
