#pragma once
// Hands one invoke of the page to the invoke handler, the way every caller does (the window's
// bridge, kestova-ipc): a name the handler does not know is rejected with the text
// "Command {} not found", naming exactly what was sent.

#include "desktop/app.hpp"
#include "desktop/invoke.hpp"

namespace kestova::desktop {

void dispatch_invoke(const AppHandle& app, Invoke invoke);

}  // namespace kestova::desktop
