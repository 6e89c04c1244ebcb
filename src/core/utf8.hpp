#pragma once
// UTF-8 helpers for text that comes from outside (HTTP bodies, stored credentials).

#include <cstddef>
#include <string>
#include <string_view>

namespace kestova::core {

bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed
// subpart, as the WHATWG decoder does).
std::string to_valid_utf8(std::string_view bytes);

// The first `count` Unicode scalar values of valid UTF-8 `text` (all of it when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// `text` (valid UTF-8) without Unicode white space (White_Space property) at either end.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace kestova::core
