#include "core/json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::core {

std::string to_compact_json(const Json& value) {
    JsonWriter writer;
    writer.value(value);
    return writer.take();
}

// Decides whether a comma is due. In {"a":1,"b":[2,3]} the key a finds false on top of the stack
// and sets it to true, 1 follows a key and gets no comma, and b gets one. The array opens its own
// level, so 2 goes without and 3 gets one. With an empty stack, at top level, no comma is written.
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
    // Must come before the push, so that the comma is judged by the enclosing container and not by
    // the new, empty one.
    before_value();
    out_ += '{';
    has_element_.push_back(false);
}

void JsonWriter::end_object() {
    // The enclosing level was marked as filled when this object opened, so dropping the level is
    // enough. Calls must pair with begin_object, since popping an empty stack is undefined.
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
    // The longest std::int64_t takes 20 characters, sign included, so the conversion cannot run
    // out of room.
    std::array<char, 24> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number).ptr;
    out_.append(buffer.data(), end);
}

void JsonWriter::value(double number) {
    before_value();
    // JSON has no spelling for NaN or infinity.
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
// Up to this many members a repeated key is looked for along the object; beyond it, through an
// index of the object's keys.
constexpr std::size_t members_without_index = 16;

using Members = Json::object_t;

// The members of one object by key: open addressing over a table at most half full, each slot
// holding a member's position and the full hash of its key.
class KeyIndex {
public:
    // The position of the member named `name`; when there is none, `position` is recorded as its
    // position and nothing is returned.
    std::optional<std::size_t> find_or_add(const Members::Container& members, std::string_view name,
                                           std::size_t position) {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        const std::size_t hash = std::hash<std::string_view>{}(name);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = slots_[i];
            if (slot.position == empty) {
                slot = Slot{hash, position};
                ++used_;
                return std::nullopt;
            }
            if (slot.hash == hash && members[slot.position].first == name) return slot.position;
        }
    }

private:
    static constexpr std::size_t empty = std::numeric_limits<std::size_t>::max();
    struct Slot {
        std::size_t hash = 0;
        std::size_t position = empty;
    };

    void grow() {
        std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(64, slots_.size() * 2)));
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& slot : old) {
            if (slot.position == empty) continue;
            std::size_t i = slot.hash & mask;
            while (slots_[i].position != empty)
                i = (i + 1) & mask;
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Builds the tree from the parser's events as nlohmann's own tree builders do, but finds a
// repeated key in constant time: theirs (ordered_json's operator[], and the callback builder's
// search of the parent for discarded values when an object ends) walk the members, which makes a
// wide object or a long array of objects cost the square of its length (80,000 keys: seconds).
// A key given twice keeps the place of its first occurrence and takes the last value, as before.
class TreeBuilder {
public:
    explicit TreeBuilder(bool unique_top_level_keys) : unique_top_level_keys_(unique_top_level_keys) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(value)); }
    bool binary(Json::binary_t& value) { return add(Json(value)); }  // never in JSON text
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(std::string& name);
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        error_ = error.what();
        return false;
    }

    // In this order: the parser's message, too deep, a repeated top-level key.
    Result<Json> take();

private:
    struct Open {
        Json* value;                    // the object or array being filled
        Json* slot = nullptr;           // object: the member the next value goes into
        std::optional<KeyIndex> index;  // object with more than members_without_index members
    };

    bool past_depth_limit() {
        too_deep_ = too_deep_ || open_.size() > max_depth;
        return too_deep_;
    }
    Json* place(Json value);
    bool add(Json value) {
        if (!too_deep_ && !past_depth_limit()) place(std::move(value));
        return true;
    }
    bool open(Json container) {
        // Once too deep nothing more is built; the parser still reads on for syntax errors.
        if (too_deep_ || past_depth_limit()) return true;
        open_.push_back(Open{place(std::move(container)), nullptr, std::nullopt});
        return true;
    }
    bool close() {
        if (!too_deep_) open_.pop_back();
        return true;
    }

    bool unique_top_level_keys_;
    Json root_;
    std::vector<Open> open_;
    std::optional<std::string> error_;
    bool too_deep_ = false;
    bool duplicate_ = false;
};

Json* TreeBuilder::place(Json value) {
    if (open_.empty()) {
        root_ = std::move(value);
        return &root_;
    }
    Open& parent = open_.back();
    if (parent.value->is_object()) {
        *parent.slot = std::move(value);
        return parent.slot;
    }
    auto& elements = parent.value->get_ref<Json::array_t&>();
    elements.push_back(std::move(value));
    return &elements.back();
}

bool TreeBuilder::key(std::string& name) {
    if (too_deep_ || past_depth_limit()) return true;
    Open& object = open_.back();
    auto& members = object.value->get_ref<Members&>();
    // Appended past ordered_map's own emplace, which would walk the members once more.
    auto& list = static_cast<Members::Container&>(members);
    const auto repeated = [&](std::size_t first) {
        duplicate_ = duplicate_ || (unique_top_level_keys_ && open_.size() == 1);
        object.slot = &list[first].second;
        return true;
    };
    if (object.index) {
        if (const auto first = object.index->find_or_add(list, name, list.size())) return repeated(*first);
        list.emplace_back(name, nullptr);
    } else {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].first == name) return repeated(i);
        }
        list.emplace_back(name, nullptr);
        if (list.size() > members_without_index) {
            object.index.emplace();
            for (std::size_t i = 0; i < list.size(); ++i)
                object.index->find_or_add(list, list[i].first, i);
        }
    }
    object.slot = &list.back().second;
    return true;
}

Result<Json> TreeBuilder::take() {
    if (error_) return fail(AppError::invalid_input(*error_));
    if (too_deep_) return fail(AppError::invalid_input(fmt::format("nesting is deeper than {} levels", max_depth)));
    if (duplicate_) return fail(AppError::invalid_input("a key occurs twice"));
    return std::move(root_);
}

Result<Json> parse_checked(std::string_view text, bool unique_top_level_keys) {
    TreeBuilder builder(unique_top_level_keys);
    try {
        Json::sax_parse(text, &builder);
    } catch (const Json::exception& error) {
        return fail(AppError::invalid_input(error.what()));
    }
    return builder.take();
}

}  // namespace

Result<Json> parse_json(std::string_view text) { return parse_checked(text, false); }

Result<Json> parse_json_unique_keys(std::string_view text) { return parse_checked(text, true); }

}  // namespace kestova::core
