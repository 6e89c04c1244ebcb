#pragma once
// GLib's, GTK's and WebKit's own log messages (of this process) go to the desktop log, each under
// the target "glib::<domain>", with GLib's own rule for which debug messages are shown
// (G_MESSAGES_DEBUG).

namespace kestova::desktop::shell {

void forward_glib_log();

}  // namespace kestova::desktop::shell
