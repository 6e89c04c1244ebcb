#pragma once
// JSON helpers shared by every module. Objects keep their insertion order (ordered_json).
//
// Output is compact: no blanks between tokens. Invalid UTF-8 in any text is replaced by U+FFFD
// instead of failing. Reals are written in the shortest form that reads back to the same value,
// always with a decimal point or an exponent (61 is written 61.0); a non-finite real is null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_error.hpp"

namespace kestova::core {

using Json = nlohmann::ordered_json;

// Compact text of `value`. Cannot fail.
std::string to_compact_json(const Json& value);

// Writes compact JSON straight into a text, for answers too large to build as Json first. What
// it writes is exactly what to_compact_json writes for the same value. Inside an object every
// value follows its key(); the caller keeps the nesting balanced.
class JsonWriter {
public:
    // Makes room for `bytes` of text in all, so that a long answer grows without copies.
    void reserve(std::size_t bytes) { out_.reserve(bytes); }
    std::size_t size() const { return out_.size(); }

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void value(std::nullptr_t);
    void value(bool flag);
    void value(std::int64_t number);
    void value(double number);
    void value(std::string_view text);
    void value(const char* text) { value(std::string_view(text)); }
    void value(const std::string& text) { value(std::string_view(text)); }
    void value(const Json& json);
    template <class T>
    void value(const std::optional<T>& optional) {
        if (optional) {
            value(*optional);
        } else {
            value(nullptr);
        }
    }
    // key(name), then value(v).
    template <class T>
    void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void write_string(std::string_view text);

    std::string out_;
    std::vector<bool> has_element_;  // one per open object or array
    bool after_key_ = false;
};

// Parses a JSON text; a syntax error, or nesting deeper than 128 levels, becomes
// AppError::InvalidInput with the parser's message. Objects keep their keys in the order of the
// text; a key given twice in one object keeps its first place and takes its last value. The time
// grows with the text's length, whatever the shape (texts come from outside: MCP lines, Garmin).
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
