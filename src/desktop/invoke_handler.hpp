#pragma once
// The IPC invoke handler: routes each invoke of the page to one of the sixteen commands, by its
// exact name. Inline commands run to completion on the calling (main) thread; the others run as
// tasks of the App's TaskRunner. Every command answers its invoke exactly once.

#include "desktop/app.hpp"
#include "desktop/invoke.hpp"

namespace kestova::desktop {

// True when the name is one of the sixteen commands: the responder has then been taken over by
// the command. False for any other name: the invoke is left untouched, and the caller rejects
// it with "Command {} not found".
bool invoke_handler(const AppHandle& app, Invoke& invoke);

}  // namespace kestova::desktop
