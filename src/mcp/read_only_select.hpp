#pragma once
// The guarded statement runner of the MCP mode: it runs exactly one read-only SELECT, with no
// parameters, and returns its rows as JSON objects keyed by column name, in column order (a
// repeated name keeps the first position and the last value). NULL is null, an integer an
// integer, a real a number (a non-finite one null), text a string (invalid UTF-8 is replaced when
// written out); a BLOB fails the whole query. It is only ever given the system's own statements;
// the guard keeps it from ever writing, whatever it is given.

#include <expected>
#include <string_view>
#include <vector>

#include "db/connection.hpp"
#include "mcp/query_errors.hpp"

namespace kestova::mcp {

// NotReadOnly: "statement does not start with SELECT" (after white space and opening
// parentheses, six letters in any case), "more than one statement", "statement is not
// read-only"; BlobColumn with the column's name; Database with SQLite's message.
std::expected<std::vector<Json>, QueryError> run_read_only_select(db::Connection& connection, std::string_view sql);

}  // namespace kestova::mcp
