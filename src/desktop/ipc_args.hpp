#pragma once
// A command's arguments, read from the invoke's JSON object by the page's camelCase names
// (extra keys are ignored; an argument object that is not an object has no keys). A missing or
// mistyped argument gives the IPC layer's rejection text:
//   invalid args `<key>` for command `<command>`: command <command> missing required key <key>
//   invalid args `<key>` for command `<command>`: <mismatch>
// <mismatch> describes the value the way serde_json does, which the page already knows:
//   invalid type: string "x", expected a boolean     (strings quoted and escaped as Rust's {:?})
//   invalid type: null, expected a string            (null for a required argument)
//   invalid type: floating point `1.5`, expected u32
//   invalid value: integer `-1`, expected u32        (whole numbers outside 0..4294967295)
// with the other kinds written boolean `true`, integer `5`, sequence, map.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace kestova::desktop {

template <class T>
using ArgResult = std::expected<T, std::string>;  // the error is the rejection text

ArgResult<bool> required_bool(const core::Json& args, std::string_view command, std::string_view key);
ArgResult<std::string> required_text(const core::Json& args, std::string_view command, std::string_view key);
// Absent or null is none.
ArgResult<std::optional<std::uint32_t>> optional_u32(const core::Json& args, std::string_view command,
                                                     std::string_view key);

}  // namespace kestova::desktop
