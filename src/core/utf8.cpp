#include "core/utf8.hpp"

#include <cstdint>
#include <optional>

namespace kestova::core {
namespace {

// An ill-formed sequence and a genuine U+FFFD carry the same code_point; only valid tells them
// apart.
struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes taken; 1..4
    bool valid;
};

// Decodes one scalar value at `pos`. An ill-formed sequence takes its maximal subpart (at least
// one byte), as the WHATWG decoder does when it emits one U+FFFD for it.
Decoded decode_at(std::string_view bytes, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    char32_t value = 0;
    // C0 and C1 could only start overlong forms of ASCII, so they end in the last branch with
    // stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        // A narrower second byte shuts out overlong forms after E0 and the surrogates U+D800 to
        // U+DFFF after ED.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        value = lead & 0x07;
        // Likewise F0 must not encode a value below U+10000, nor F4 one above U+10FFFF.
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < needed; ++k, ++i) {
        if (i >= bytes.size() || byte(i) < lower || byte(i) > upper) {
            // The offending byte is not counted, so it is decoded afresh: E2 82 41 takes two bytes
            // here, then 41 reads as "A".
            return {0xFFFD, i - pos, false};
        }
        value = (value << 6) | (byte(i) & 0x3F);
        // Only the second byte has a special range; later ones take the full one.
        lower = 0x80;
        upper = 0xBF;
    }
    return {value, needed + 1, true};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_at(bytes, pos);
        if (!d.valid) {
            return false;
        }
        pos += d.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Decoded d = decode_at(bytes, pos);
        if (d.valid) {
            out.append(bytes.substr(pos, d.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        pos += d.length;
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
        pos += decode_at(text, pos).length;
    }
    return text.substr(0, pos);
}

std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const Decoded d = decode_at(text, start);
        if (!d.valid || !is_white_space(d.code_point)) {
            break;
        }
        start += d.length;
    }
    // From the end: find the last scalar value that is not white space by walking forward once.
    std::size_t end = start;
    for (std::size_t pos = start; pos < text.size();) {
        const Decoded d = decode_at(text, pos);
        pos += d.length;
        if (!d.valid || !is_white_space(d.code_point)) {
            // Inner blanks stay because end jumps past each later non-blank value: "a b " ends at
            // 3. Text of blanks alone leaves end at start, giving an empty view.
            end = pos;
        }
    }
    return text.substr(start, end - start);
}

}  // namespace kestova::core
