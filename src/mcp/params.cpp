/*
 * Reads typed values out of a JSON arguments object and reports the first one that does not fit.
 * Small field readers look up a key, check its JSON type and return either the value or a message;
 * the record readers call them in a fixed order, stop at the first failure, and fill the record
 * once the fields have been read. The messages carry no error code until params_error, or the
 * caller's own wrapper, turns them into an McpError. Ranges and date formats are not checked here,
 * apart from the 64-bit limit on integers.
 */
#include "mcp/params.hpp"

#include <fmt/format.h>

namespace kestova::mcp {
namespace {

// How the reader names a JSON value it did not expect.
std::string unexpected(const Json& value) {
    // Scalars are shown with their value, while arrays and objects are named by kind alone, which
    // keeps a large argument out of the message. A string is printed as JSON text, so it brings
    // its own quotes and escapes and needs no backquotes.
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", core::to_compact_json(value));
        case Json::value_t::number_float:
            return fmt::format("floating point `{}`", core::to_compact_json(value));
        case Json::value_t::string:
            return fmt::format("string {}", core::to_compact_json(value));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

std::string invalid_type(const Json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", unexpected(value), expected);
}

// Returns a pointer into `object`, or nullptr for an absent key; it is valid only while `object`
// lives unchanged. A key holding null is found, so each reader decides for itself what null means.
const Json* find(const Json& object, std::string_view key) {
    const auto found = object.find(std::string(key));
    return found == object.end() ? nullptr : &*found;
}

// `object` must be a JSON object.
FieldResult<std::optional<std::string>> optional_string_field(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return std::unexpected(invalid_type(*value, "a string"));
    return std::optional<std::string>(value->get<std::string>());
}

// Absent: `fallback`. Only a JSON integer within the signed 64-bit range is accepted.
FieldResult<std::int64_t> integer_field(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json* value = find(object, key);
    if (!value) return fallback;
    // This test must come before is_number_integer, which is also true for unsigned values. The
    // parser stores non-negative numbers as unsigned, so an ordinary limit of 50 takes this branch
    // and -1 takes the one below.
    if (value->is_number_unsigned()) {
        // Above the signed range; below it the parser already gives a signed integer.
        if (value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            // 9223372036854775807 still fits; 9223372036854775808 is refused here, where the cast
            // would otherwise turn it into a negative number.
            return std::unexpected(
                fmt::format("invalid value: integer `{}`, expected i64", core::to_compact_json(*value)));
        }
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    // Null and fractions end here: a limit of 2.5 is an invalid type and is not rounded. Unlike
    // the optional texts, a null does not select the fallback.
    if (!value->is_number_integer()) return std::unexpected(invalid_type(*value, "i64"));
    return value->get<std::int64_t>();
}

// Absent: `fallback`. Null is rejected.
FieldResult<bool> boolean_field(const Json& object, std::string_view key, bool fallback) {
    const Json* value = find(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) return std::unexpected(invalid_type(*value, "a boolean"));
    return value->get<bool>();
}

}  // namespace

// For a required text, null is a wrong type and not a missing field, so the two cases give
// different messages. An empty string is accepted.
FieldResult<std::string> string_field(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) return std::unexpected(fmt::format("missing field `{}`", key));
    if (!value->is_string()) return std::unexpected(invalid_type(*value, "a string"));
    return value->get<std::string>();
}

// Hands back a pointer into `object` rather than a copy, so the caller must keep `object` alive
// while using it.
FieldResult<const Json*> object_field(const Json& object, std::string_view key) {
    const Json* value = find(object, key);
    if (!value) return std::unexpected(fmt::format("missing field `{}`", key));
    if (!value->is_object()) return std::unexpected(invalid_type(*value, "a map"));
    return value;
}

// For tool arguments; the protocol's own parameters get a different prefix in the dispatcher, with
// the same code.
McpError params_error(std::string_view reader_message) {
    return McpError{invalid_params, fmt::format("failed to deserialize parameters: {}", reader_message)};
}

// The three values stay as unparsed texts: "yesterday" passes here and is refused by
// resolve_day_range. With several wrong types, the message is about the first in the order date,
// start_date, end_date.
FieldResult<DayRangeParams> read_day_range_params(const Json& arguments) {
    DayRangeParams params;
    auto date = optional_string_field(arguments, "date");
    if (!date) return std::unexpected(std::move(date.error()));
    auto start = optional_string_field(arguments, "start_date");
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = optional_string_field(arguments, "end_date");
    if (!end) return std::unexpected(std::move(end.error()));
    params.date = std::move(*date);
    params.start_date = std::move(*start);
    params.end_date = std::move(*end);
    return params;
}

FieldResult<ListActivitiesParams> read_list_activities_params(const Json& arguments) {
    ListActivitiesParams params;
    auto start = optional_string_field(arguments, "start_date");
    if (!start) return std::unexpected(std::move(start.error()));
    auto end = optional_string_field(arguments, "end_date");
    if (!end) return std::unexpected(std::move(end.error()));
    auto sport = optional_string_field(arguments, "sport");
    if (!sport) return std::unexpected(std::move(sport.error()));
    // Any signed 64-bit number passes, including 0 and negatives; the bounds on the limit are left
    // to the tool.
    auto limit = integer_field(arguments, "limit", default_activity_limit);
    if (!limit) return std::unexpected(std::move(limit.error()));
    params.start_date = std::move(*start);
    params.end_date = std::move(*end);
    params.sport = std::move(*sport);
    params.limit = *limit;
    return params;
}

FieldResult<GetActivityParams> read_get_activity_params(const Json& arguments) {
    GetActivityParams params;
    auto id = string_field(arguments, "activity_id");
    if (!id) return std::unexpected(std::move(id.error()));
    // Absent means true, so laps are left out only on an explicit false.
    auto laps = boolean_field(arguments, "include_laps", true);
    if (!laps) return std::unexpected(std::move(laps.error()));
    params.activity_id = std::move(*id);
    params.include_laps = *laps;
    return params;
}

}  // namespace kestova::mcp
