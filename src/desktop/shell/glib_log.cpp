/*
 * Installs a GLib log writer that picks the domain and text out of a message's fields, applies
 * GLib's drop rule and passes the rest to the logger of that domain.
 */
#include "desktop/shell/glib_log.hpp"

#include <glib.h>

#include <cstring>
#include <string>

#include "core/logging.hpp"

namespace kestova::desktop::shell {
namespace {

// The flags are a mask, so the gravest bits are tested first: a critical message also marked fatal
// still gives err.
spdlog::level::level_enum level_of(GLogLevelFlags flags) {
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) return spdlog::level::err;
    if (flags & G_LOG_LEVEL_WARNING) return spdlog::level::warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) return spdlog::level::info;
    return spdlog::level::debug;
}

GLogWriterOutput write(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
    const char* domain = nullptr;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) {
            domain = static_cast<const char*>(fields[i].value);
        } else if (std::strcmp(fields[i].key, "MESSAGE") == 0) {
            const auto* text = static_cast<const char*>(fields[i].value);
            // A negative length marks a nul-terminated value; otherwise the length alone says
            // where the text ends.
            message = fields[i].length < 0 ? std::string(text)
                                           : std::string(text, static_cast<std::size_t>(fields[i].length));
        }
    }
    if (g_log_writer_default_would_drop(flags, domain)) return G_LOG_WRITER_HANDLED;
    // GLib calls this from C code, so an exception must not leave it.
    try {
        core::logger(std::string("glib::") + (domain != nullptr ? domain : "default"))
            ->log(level_of(flags), "{}", message);
    } catch (...) {
        return G_LOG_WRITER_UNHANDLED;
    }
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

// GLib takes one writer function per process, so call this once.
void forward_glib_log() { g_log_set_writer_func(write, nullptr, nullptr); }

}  // namespace kestova::desktop::shell
