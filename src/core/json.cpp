#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::core {

std::string to_compact_json(const Json& value) {
    JsonWriter writer;
    writer.value(value);
    return writer.take();
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!has_element_.empty()) {
        if (has_element_.back()) out_ += ',';
        has_element_.back() = true;
    }
}

void JsonWriter::begin_object() {
    before_value();
    out_ += '{';
    has_element_.push_back(false);
}

void JsonWriter::end_object() {
    has_element_.pop_back();
    out_ += '}';
}

void JsonWriter::begin_array() {
    before_value();
    out_ += '[';
    has_element_.push_back(false);
}

void JsonWriter::end_array() {
    has_element_.pop_back();
    out_ += ']';
}

void JsonWriter::key(std::string_view name) {
    before_value();
    write_string(name);
    out_ += ':';
    after_key_ = true;
}

void JsonWriter::value(std::nullptr_t) {
    before_value();
    out_ += "null";
}

void JsonWriter::value(bool flag) {
    before_value();
    out_ += flag ? "true" : "false";
}

void JsonWriter::value(std::int64_t number) {
    before_value();
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
    out_.append(buffer.data(), end);
}

void JsonWriter::value(double number) {
    before_value();
    if (!std::isfinite(number)) {
        out_ += "null";
        return;
    }
    // nlohmann's own shortest round-trip form, with ".0" for whole values.
    std::array<char, 64> buffer;
    const char* end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    out_.append(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
}

void JsonWriter::value(std::string_view text) {
    before_value();
    write_string(text);
}

void JsonWriter::value(const Json& json) {
    switch (json.type()) {
        case Json::value_t::object:
            begin_object();
            for (const auto& [name, member] : json.items()) {
                key(name);
                value(member);
            }
            end_object();
            return;
        case Json::value_t::array:
            begin_array();
            for (const auto& element : json)
                value(element);
            end_array();
            return;
        case Json::value_t::string:
            value(std::string_view(json.get_ref<const std::string&>()));
            return;
        case Json::value_t::boolean:
            value(json.get<bool>());
            return;
        case Json::value_t::number_integer:
            value(json.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned: {
            before_value();
            std::array<char, 24> buffer;
            const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), json.get<std::uint64_t>()).ptr;
            out_.append(buffer.data(), end);
            return;
        }
        case Json::value_t::number_float:
            value(json.get<double>());
            return;
        default:
            value(nullptr);
            return;
    }
}

void JsonWriter::write_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out_.reserve(out_.size() + text.size() + 2);
    out_ += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Bytes that stand for themselves go out in one piece.
        std::size_t plain = i;
        while (plain < text.size()) {
            const auto c = static_cast<unsigned char>(text[plain]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++plain;
        }
        out_.append(text.data() + i, plain - i);
        i = plain;
        if (i == text.size()) break;

        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // An ill-formed sequence never reaches past the next ASCII byte, so a run of
            // non-ASCII bytes can be checked and mended on its own.
            std::size_t end = i;
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
                ++end;
            const std::string_view run = text.substr(i, end - i);
            if (is_valid_utf8(run)) {
                out_.append(run);
            } else {
                out_ += to_valid_utf8(run);
            }
            i = end;
            continue;
        }
        switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\b':
                out_ += "\\b";
                break;
            case '\f':
                out_ += "\\f";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xf];
        }
        ++i;
    }
    out_ += '"';
}

namespace {

// Deeper documents are refused: nlohmann's tree overflows the stack on a few hundred thousand
// levels (a 2 MB answer), and nothing the program reads comes near this.
constexpr int max_depth = 128;

Result<Json> parse_checked(std::string_view text, bool unique_top_level_keys) {
    std::vector<std::string> keys;
    bool duplicate = false;
    bool too_deep = false;
    const Json::parser_callback_t check = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth > max_depth) {
            too_deep = true;
            return false;  // not kept, so the tree never grows that deep
        }
        if (unique_top_level_keys && event == Json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            duplicate = duplicate || std::find(keys.begin(), keys.end(), key) != keys.end();
            keys.push_back(key);
        }
        return true;
    };
    try {
        Json value = Json::parse(text, check);
        if (too_deep) {
            return fail(AppError::invalid_input(fmt::format("nesting is deeper than {} levels", max_depth)));
        }
        if (duplicate) {
            return fail(AppError::invalid_input("a key occurs twice"));
        }
        return value;
    } catch (const Json::exception& error) {
        return fail(AppError::invalid_input(error.what()));
    }
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return parse_checked(text, false); }

Result<Json> parse_json_unique_keys(std::string_view text) { return parse_checked(text, true); }

}  // namespace kestova::core
