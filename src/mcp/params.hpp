#pragma once
// The tools' parameter records and how they are read from a call's arguments object.
//
// Reading is strict about types and lenient about keys: a known key of the wrong JSON type fails
// with a reader's message ("invalid type: integer `5`, expected a string", "missing field
// `activity_id`"), and keys that a record does not name are ignored. For an optional text, null
// is the same as an absent key. The field readers also serve the protocol's own parameters.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "mcp/jsonrpc.hpp"

namespace kestova::mcp {

using core::Json;

// A field's value, or the reader's message when it cannot be read.
template <class T>
using FieldResult = std::expected<T, std::string>;

FieldResult<std::string> string_field(const Json& object, std::string_view key);
// Present and an object.
FieldResult<const Json*> object_field(const Json& object, std::string_view key);

struct DayRangeParams {
    std::optional<std::string> date;
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
};

inline constexpr std::int64_t default_activity_limit = 20;

struct ListActivitiesParams {
    std::optional<std::string> start_date;
    std::optional<std::string> end_date;
    std::optional<std::string> sport;
    std::int64_t limit = default_activity_limit;
};

struct GetActivityParams {
    std::string activity_id;
    bool include_laps = true;
};

// -32602 "failed to deserialize parameters: " and the reader's message.
McpError params_error(std::string_view reader_message);

// `arguments` is an object (a call without arguments reads as an empty one).
FieldResult<DayRangeParams> read_day_range_params(const Json& arguments);
FieldResult<ListActivitiesParams> read_list_activities_params(const Json& arguments);
FieldResult<GetActivityParams> read_get_activity_params(const Json& arguments);

}  // namespace kestova::mcp
