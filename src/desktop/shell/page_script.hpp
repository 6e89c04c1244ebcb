#pragma once
// The scripts through which the host answers the page and sends it events, calling the page's own
// window.__KESTOVA__ (which the page defines; the host injects nothing). A page without it yet
// drops what it is sent. JSON is embedded as compact text with U+2028 and U+2029 escaped, so
// every value is one safe JavaScript expression.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kestova::desktop::shell {

// window.__KESTOVA__.answer(id, ok, value)
std::string answer_script(std::int64_t id, bool ok, const core::Json& value);
// The same with the value already written as compact JSON text (core::JsonWriter's).
std::string answer_text_script(std::int64_t id, bool ok, std::string_view compact_json);
// window.__KESTOVA__.emit(name, payload)
std::string event_script(std::string_view event, const core::Json& payload);
// Compact JSON text that is also a JavaScript expression.
std::string script_json(const core::Json& value);

}  // namespace kestova::desktop::shell
