/*
 * Reads typed arguments out of an invoke's JSON object and words each failure as the page's
 * rejection text. The readers share one lookup that returns a pointer or null, then check the
 * stored JSON type before converting, so no value is coerced from another type.
 */
#include "desktop/ipc_args.hpp"

#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/quoted.hpp"

namespace kestova::desktop {
namespace {

// serde's name of a JSON value in a mismatch: `string "x"`, `integer `5``, `null`, ...
std::string describe_unexpected(const core::Json& value) {
    // Integers are read in the signedness they are stored with, so large unsigned values and
    // negative ones both print correctly. An object leaves the switch and is named "map".
    switch (value.type()) {
        case core::Json::value_t::null:
            return "null";
        case core::Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case core::Json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case core::Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case core::Json::value_t::number_float:
            return fmt::format("floating point `{}`", core::to_compact_json(value));
        case core::Json::value_t::string:
            return "string " + core::debug_quoted(value.get_ref<const std::string&>());
        case core::Json::value_t::array:
            return "sequence";
        case core::Json::value_t::binary:
            return "byte array";
        case core::Json::value_t::object:
        case core::Json::value_t::discarded:
            break;
    }
    return "map";
}

// For key `k` of command `c`, a missing argument gives: invalid args `k` for command `c`: command
// c missing required key k.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail);
}

std::string missing(std::string_view command, std::string_view key) {
    return invalid_args(command, key, fmt::format("command {} missing required key {}", command, key));
}

std::string invalid_type(std::string_view command, std::string_view key, const core::Json& value,
                         std::string_view expected) {
    return invalid_args(command, key,
                        fmt::format("invalid type: {}, expected {}", describe_unexpected(value), expected));
}

// The pointer refers into `args` and is good only while that object lives unchanged. Null means
// the key is absent; a key holding JSON null gives a pointer to that null value.
const core::Json* find(const core::Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto found = args.find(key);
    return found == args.end() ? nullptr : &*found;
}

}  // namespace

ArgResult<bool> required_bool(const core::Json& args, std::string_view command, std::string_view key) {
    const core::Json* value = find(args, key);
    if (!value) return std::unexpected(missing(command, key));
    // An explicit null lands here rather than in the missing-key branch, and so do 0, 1 and
    // "true": only a JSON boolean passes.
    if (!value->is_boolean()) return std::unexpected(invalid_type(command, key, *value, "a boolean"));
    return value->get<bool>();
}

ArgResult<std::string> required_text(const core::Json& args, std::string_view command, std::string_view key) {
    const core::Json* value = find(args, key);
    if (!value) return std::unexpected(missing(command, key));
    if (!value->is_string()) return std::unexpected(invalid_type(command, key, *value, "a string"));
    return value->get<std::string>();
}

// Three outcomes: an empty optional for absent or null, the number when it fits, or a rejection.
// Text and fractions are an "invalid type", while whole numbers that do not fit are an "invalid
// value".
ArgResult<std::optional<std::uint32_t>> optional_u32(const core::Json& args, std::string_view command,
                                                     std::string_view key) {
    const core::Json* value = find(args, key);
    if (!value || value->is_null()) return std::optional<std::uint32_t>();
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    // The stored type decides, not the numeric value: 5.0 is held as floating point and is
    // rejected although it has no fraction.
    const bool whole = value->is_number_integer();  // signed or unsigned, no fraction
    if (!whole) return std::unexpected(invalid_type(command, key, *value, "u32"));
    // Compared in the stored signedness, before any narrowing. 4294967295 passes and 4294967296
    // fails the upper bound; -1 is held as signed and fails the lower bound, whereas read as
    // unsigned it would turn into a huge positive number.
    const bool in_range = value->is_number_unsigned()
                              ? value->get<std::uint64_t>() <= max
                              : value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= std::int64_t{max};
    if (!in_range) {
        return std::unexpected(
            invalid_args(command, key, fmt::format("invalid value: {}, expected u32", describe_unexpected(*value))));
    }
    // The range check above makes both conversions exact, also for a non-negative value stored as
    // signed.
    return std::optional<std::uint32_t>(static_cast<std::uint32_t>(value->get<std::uint64_t>()));
}

}  // namespace kestova::desktop
