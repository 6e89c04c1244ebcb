/*
 * Builds the JavaScript statements the host runs in the page, each guarded so that it does nothing
 * while window.__KESTOVA__ is undefined. Values come either as core::Json, which script_json
 * serializes first, or as finished JSON text; both end in script_json_text, the one place where
 * line separators are escaped.
 */
#include "desktop/shell/page_script.hpp"

#include <fmt/format.h>

namespace kestova::desktop::shell {
namespace {

// Compact JSON text made a JavaScript expression.
std::string script_json_text(std::string_view json) {
    // U+2028 and U+2029 (E2 80 A8, E2 80 A9) end a line in older JavaScript even inside a string.
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        // The bound keeps both look-aheads inside the text; a sequence cut off at the end is
        // copied as it is.
        if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
            (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += json[i];
        }
    }
    return out;
}

}  // namespace

std::string script_json(const core::Json& value) { return script_json_text(core::to_compact_json(value)); }

std::string answer_script(std::int64_t id, bool ok, const core::Json& value) {
    return fmt::format("window.__KESTOVA__&&window.__KESTOVA__.answer({},{},{});", id, ok ? "true" : "false",
                       script_json(value));
}

// The text is inserted without being parsed, so it must be exactly one complete JSON value.
std::string answer_text_script(std::int64_t id, bool ok, std::string_view compact_json) {
    return fmt::format("window.__KESTOVA__&&window.__KESTOVA__.answer({},{},{});", id, ok ? "true" : "false",
                       script_json_text(compact_json));
}

std::string event_script(std::string_view event, const core::Json& payload) {
    return fmt::format("window.__KESTOVA__&&window.__KESTOVA__.emit({},{});", script_json(core::Json(event)),
                       script_json(payload));
}

}  // namespace kestova::desktop::shell
