/*
 * Builds the literal in one pass over the bytes of a repaired copy, adding an escape or the byte
 * itself between two quotes.
 */
#include "core/quoted.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::core {

std::string debug_quoted(std::string_view text) {
    // Mending first lets the 0xC2 case below rely on a proper continuation byte coming next.
    const std::string valid = to_valid_utf8(text);
    std::string out;
    out.reserve(valid.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(valid[i]);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else if (byte == 0xC2 && i + 1 < valid.size() && static_cast<std::uint8_t>(valid[i + 1]) <= 0x9F) {
                    // U+0080 to U+009F: in valid UTF-8, 0xC2 and a byte 0x80..0x9F
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint8_t>(valid[++i]));
                } else {
                    // Longer UTF-8 sequences pass through byte by byte; their bytes are all 0x80
                    // or above, so none matches an ASCII case.
                    out += valid[i];
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace kestova::core
