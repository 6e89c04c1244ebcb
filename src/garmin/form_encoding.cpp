#include "garmin/form_encoding.hpp"

namespace kestova::garmin {
namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// The high four bits pick the first digit and the low four the second, so the two bytes of "é",
// 0xC3 and 0xA9, become "%C3%A9".
void append_escaped(std::string& out, unsigned char byte) {
    out += '%';
    out += hex_digits[byte >> 4];
    out += hex_digits[byte & 0x0F];
}

bool is_ascii_alnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool segment_needs_escape(unsigned char c) {
    if (c < 0x20 || c >= 0x7F) {
        return true;  // controls, DEL and every byte of a non-ASCII character
    }
    switch (c) {
        case ' ':
        case '"':
        case '#':
        case '<':
        case '>':
        case '?':
        case '`':
        case '{':
        case '}':
        case '/':
        case '%':
        case '\\':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string form_encode(std::string_view text) {
    std::string out;
    // Three output bytes per input byte is the worst case, so the loop never reallocates.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string form_encode_pairs(const std::vector<FormPair>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of two empty strings leaves "=" behind, so `out` is empty only before the
        // first pair.
        if (!out.empty()) {
            out += '&';
        }
        out += form_encode(name);
        out += '=';
        out += form_encode(value);
    }
    return out;
}

std::string encode_path_segment(std::string_view segment) {
    std::string out;
    out.reserve(segment.size());
    for (const char ch : segment) {
        const auto c = static_cast<unsigned char>(ch);
        if (segment_needs_escape(c)) {
            append_escaped(out, c);
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace kestova::garmin
