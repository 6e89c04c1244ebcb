/*
 * Turns failures and answers into what the protocol sends. Errors from the database layer or the
 * SELECT runner first become a ToolError, which holds a kind and a message, and to_mcp_error then
 * gives it a JSON-RPC code. Answers are wrapped as a single text item with an isError flag, so a
 * tool can also report a problem inside a successful response, as no_data_result does.
 */
#include "mcp/query_errors.hpp"

namespace kestova::mcp {
namespace {

Json text_content_result(std::string text, bool is_error) {
    Json content = Json::object();
    content["type"] = "text";
    content["text"] = std::move(text);
    Json result = Json::object();
    // Pushed rather than listed: an initializer list would copy the text.
    result["content"] = Json::array();
    result["content"].push_back(std::move(content));
    result["isError"] = is_error;
    return result;
}

}  // namespace

std::string QueryError::display() const {
    switch (kind_) {
        case Kind::NoData:
            return std::string(no_data_text);
        case Kind::NotReadOnly:
            return "Only a single read-only SELECT is allowed: " + text_;
        case Kind::BlobColumn:
            return "Column " + text_ + " holds a BLOB, which is not returned";
        case Kind::Message:
            return text_;
        case Kind::Database:
            return "Database error: " + text_;
    }
    // Reached only if kind_ holds a value outside the cases above; without it such a call would
    // run off the end of the function.
    return text_;
}

// Only InvalidInput is blamed on the caller, and it passes on text() where the other kinds pass on
// message().
ToolError tool_error_from_app_error(const core::AppError& error) {
    if (error.kind() == core::AppError::Kind::InvalidInput) return ToolError::invalid_params(error.text());
    return ToolError::internal(error.message());
}

// The kind survives only in the wording: even a refused statement is an internal error here, not
// invalid params.
ToolError tool_error_from_query_error(const QueryError& error) { return ToolError::internal(error.display()); }

McpError to_mcp_error(const ToolError& error) {
    return McpError{error.kind == ToolError::Kind::InvalidParams ? invalid_params : internal_error, error.message};
}

Json text_tool_result(const Json& answer) { return text_content_result(core::to_compact_json(answer), false); }

// Takes text that is already JSON and does not check it, which spares large answers the building
// of a Json tree.
Json compact_text_tool_result(std::string answer) { return text_content_result(std::move(answer), false); }

Json no_data_result() { return text_content_result(std::string(no_data_text), true); }

}  // namespace kestova::mcp
