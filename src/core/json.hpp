#pragma once
// JSON helpers shared by every module. Objects keep their insertion order (ordered_json).
//
// Output is compact: no blanks between tokens. Invalid UTF-8 in any text is replaced by U+FFFD
// instead of failing. Reals are written in the shortest form that reads back to the same value,
// always with a decimal point or an exponent (61 is written 61.0); a non-finite real is null.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"

namespace kestova::core {

using Json = nlohmann::ordered_json;

// Compact text of `value`. Cannot fail.
std::string to_compact_json(const Json& value);

// Parses a JSON text; a syntax error, or nesting deeper than 128 levels, becomes
// AppError::InvalidInput with the parser's message.
Result<Json> parse_json(std::string_view text);

// As parse_json, and a key that occurs twice in the top-level object is an error too (records
// read strictly, where the last-value rule would hide a conflicting duplicate).
Result<Json> parse_json_unique_keys(std::string_view text);

// Optional values become null, the others their JSON value.
template <class T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace kestova::core
