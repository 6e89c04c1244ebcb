#include "desktop/invoke_handler.hpp"

namespace kestova::desktop {

// No command is routed yet.
bool invoke_handler(const AppHandle&, Invoke&) { return false; }

}  // namespace kestova::desktop
