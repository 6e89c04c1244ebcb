/*
 * Assembles the JSON Schema objects that tell clients which arguments the tools take. Small
 * helpers build single properties, and each public function gathers its own under an object
 * schema. The schemas only describe the arguments and check nothing themselves, so names, types
 * and defaults must be kept in step with the parameter records and their readers. Keys are
 * assigned in the order clients see.
 */
#include "mcp/schemas.hpp"

namespace kestova::mcp {
namespace {

// `type` is a Json value because a schema type may be one name or an array of names.
Json field(const char* description, Json type) {
    Json schema = Json::object();
    schema["description"] = description;
    schema["type"] = std::move(type);
    return schema;
}

// Null is listed because the readers treat it like an absent key.
Json optional_text(const char* description) { return field(description, Json::array({"string", "null"})); }

}  // namespace

// There is no `required` list: a call may leave out all three dates.
Json day_range_params_schema() {
    Json properties = Json::object();
    properties["date"] = optional_text("One day (YYYY-MM-DD, inclusive). Wins over `start_date` and `end_date`.");
    properties["start_date"] = optional_text("First day of a range (YYYY-MM-DD, inclusive).");
    properties["end_date"] = optional_text("Last day of a range (YYYY-MM-DD, inclusive).");
    Json schema = Json::object();
    schema["$schema"] = json_schema_draft;
    schema["properties"] = std::move(properties);
    schema["type"] = "object";
    return schema;
}

Json list_activities_params_schema() {
    // The cap is told in words and not as a `maximum`, so a limit of 500 still fits the schema.
    Json limit = field("Maximum rows to return; values above 100 are capped at 100.", "integer");
    limit["format"] = "int64";
    // Must equal default_activity_limit, the value used when the key is absent.
    limit["default"] = 20;
    Json properties = Json::object();
    properties["start_date"] = optional_text("Earliest activity date (YYYY-MM-DD, inclusive).");
    properties["end_date"] = optional_text("Latest activity date (YYYY-MM-DD, inclusive).");
    properties["sport"] = optional_text("Sport to filter on, as stored (for example `running`).");
    properties["limit"] = std::move(limit);
    Json schema = Json::object();
    schema["$schema"] = json_schema_draft;
    schema["properties"] = std::move(properties);
    schema["type"] = "object";
    return schema;
}

Json get_activity_params_schema() {
    Json include_laps = field("Include the lap rows (default true).", "boolean");
    include_laps["default"] = true;
    Json properties = Json::object();
    properties["activity_id"] = field("The activity id.", "string");
    properties["include_laps"] = std::move(include_laps);
    Json schema = Json::object();
    schema["$schema"] = json_schema_draft;
    // include_laps stays out of this list because its reader falls back to a default. Here
    // `required` and `type` come before `properties`, unlike in the other schemas.
    schema["required"] = Json::array({"activity_id"});
    schema["type"] = "object";
    schema["properties"] = std::move(properties);
    return schema;
}

Json empty_object_schema() {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    return schema;
}

}  // namespace kestova::mcp
