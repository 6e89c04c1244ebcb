#pragma once
// The input schemas of the tools (JSON Schema draft 2020-12), written out by hand so that clients
// see exactly these keys in exactly this order. The router builds each once and shares it
// between the tools that take the same parameters.

#include "core/json.hpp"

namespace kestova::mcp {

using core::Json;

inline constexpr const char* json_schema_draft = "https://json-schema.org/draft/2020-12/schema";

Json day_range_params_schema();
Json list_activities_params_schema();
Json get_activity_params_schema();
// {"type":"object","properties":{}}: the tools that take no parameters.
Json empty_object_schema();

}  // namespace kestova::mcp
