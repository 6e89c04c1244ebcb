#pragma once
// The errors of the MCP query layer and how they reach a client.
//
// QueryError is the query layer's own error; ToolError is a failed step of a tool: InvalidParams
// becomes the JSON-RPC error -32602 with its bare message, Internal becomes -32603. An
// AppError::InvalidInput is a client's mistake (its text without the "Invalid input: " prefix);
// every other AppError, and every QueryError, is internal with its display text.
//
// Tool results: a success is one text content holding the answer as compact JSON, isError
// false; a missing database file is the no-data result, one text content with isError true.

#include <expected>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "mcp/jsonrpc.hpp"

namespace kestova::mcp {

inline constexpr std::string_view no_data_text = "No Garmin data yet: open the app and sync first";

class QueryError {
public:
    enum class Kind { NoData, NotReadOnly, BlobColumn, Message, Database };

    static QueryError no_data() { return {Kind::NoData, {}}; }
    // `reason`: "more than one statement", "statement does not start with SELECT" or
    // "statement is not read-only".
    static QueryError not_read_only(std::string_view reason) { return {Kind::NotReadOnly, std::string(reason)}; }
    static QueryError blob_column(std::string column) { return {Kind::BlobColumn, std::move(column)}; }
    static QueryError message(std::string text) { return {Kind::Message, std::move(text)}; }
    // `text`: SQLite's message, or a description of a failure around it.
    static QueryError database(std::string text) { return {Kind::Database, std::move(text)}; }

    Kind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    std::string display() const;

    friend bool operator==(const QueryError&, const QueryError&) = default;

private:
    QueryError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

struct ToolError {
    enum class Kind { InvalidParams, Internal };
    Kind kind;
    std::string message;

    static ToolError invalid_params(std::string message) { return {Kind::InvalidParams, std::move(message)}; }
    static ToolError internal(std::string message) { return {Kind::Internal, std::move(message)}; }
    friend bool operator==(const ToolError&, const ToolError&) = default;
};

template <class T>
using ToolResult = std::expected<T, ToolError>;

ToolError tool_error_from_app_error(const core::AppError& error);
ToolError tool_error_from_query_error(const QueryError& error);
McpError to_mcp_error(const ToolError& error);

// {"content":[{"type":"text","text":<answer as compact JSON>}],"isError":false}
Json text_tool_result(const Json& answer);
// The same, for an answer already written as compact JSON text.
Json compact_text_tool_result(std::string answer);
// {"content":[{"type":"text","text":"No Garmin data yet: …"}],"isError":true}
Json no_data_result();

}  // namespace kestova::mcp
