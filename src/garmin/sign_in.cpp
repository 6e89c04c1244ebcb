#include "garmin/sign_in.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <fmt/format.h>

#include "core/utf8.hpp"

namespace kestova::garmin {
namespace {

struct AddressParts {
    std::string scheme;  // lower case; empty when there is none
    std::string host;    // lower case; empty when there is no authority
    std::string_view path;
    std::string_view query;  // after "?", before "#"
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool is_scheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// scheme ":" ["//" authority] path ["?" query] ["#" fragment]
AddressParts split_address(std::string_view address) {
    AddressParts parts;
    std::string_view rest = address.substr(0, address.find('#'));
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && is_scheme(rest.substr(0, colon))) {
        parts.scheme = lower(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = std::min(rest.find_first_of("/?"), rest.size());
        std::string_view authority = rest.substr(0, end);
        rest.remove_prefix(end);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        if (authority.starts_with('[')) {
            authority = authority.substr(0, std::min(authority.find(']') + 1, authority.size()));
        } else {
            authority = authority.substr(0, authority.find(':'));
        }
        parts.host = lower(authority);
    }
    const auto question = rest.find('?');
    parts.path = rest.substr(0, question);
    if (question != std::string_view::npos) parts.query = rest.substr(question + 1);
    return parts;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%" and two hex digits that byte; bytes
// that are not UTF-8 become U+FFFD.
std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            bytes += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    return core::to_valid_utf8(bytes);
}

bool is_ticket(const std::pair<std::string, std::string>& pair) {
    return pair.first == "ticket" && pair.second.starts_with("ST-");
}

// `text` as valid UTF-8 with "\" written "\\" and every control character (U+0000 to U+001F,
// U+007F to U+009F) written "\u{<hex>}".
std::string escape_controls(std::string_view text) {
    const std::string valid = core::to_valid_utf8(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(valid[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xC2 && i + 1 < valid.size() && static_cast<std::uint8_t>(valid[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (in valid UTF-8, 0xC2 is followed by 0x80..0xBF)
            out += fmt::format("\\u{{{:x}}}", static_cast<std::uint8_t>(valid[i + 1]));
            ++i;
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            out += valid[i];
        }
    }
    return out;
}

// As next_query_pair, redacted: "ticket=ST-***" for a ticket, else "<key>=*" with the key's
// control characters escaped.
std::optional<std::string> next_redacted_query_pair(std::string_view& query) {
    auto pair = next_query_pair(query);
    if (!pair) return std::nullopt;
    if (is_ticket(*pair)) return std::string("ticket=ST-***");
    return escape_controls(pair->first) + "=*";
}

}  // namespace

std::optional<std::pair<std::string, std::string>> next_query_pair(std::string_view& query) {
    while (!query.empty()) {
        const auto end = std::min(query.find('&'), query.size());
        const std::string_view piece = query.substr(0, end);
        query.remove_prefix(std::min(end + 1, query.size()));
        if (piece.empty()) continue;
        const auto equals = piece.find('=');
        if (equals == std::string_view::npos) return std::pair{form_decode(piece), std::string()};
        return std::pair{form_decode(piece.substr(0, equals)), form_decode(piece.substr(equals + 1))};
    }
    return std::nullopt;
}

std::optional<std::string> landing_ticket(std::string_view address, const LandingRule& rule) {
    const auto parts = split_address(address);
    const bool scheme_lands = parts.scheme == "https" || (rule.allow_plain_http && parts.scheme == "http");
    if (!scheme_lands || parts.host != rule.web_host) return std::nullopt;
    if (parts.path != "/app" && !parts.path.starts_with("/app/")) return std::nullopt;
    std::string_view query = parts.query;
    while (auto pair = next_query_pair(query)) {
        if (is_ticket(*pair)) return std::move(pair->second);
    }
    return std::nullopt;
}

std::string redacted_address(std::string_view address) {
    const auto parts = split_address(address);
    std::string out = escape_controls(parts.scheme) + "://" + escape_controls(parts.host) + escape_controls(parts.path);
    std::string_view query = parts.query;
    char separator = '?';
    while (auto pair = next_redacted_query_pair(query)) {
        out += separator;
        out += *pair;
        separator = '&';
    }
    return out;
}

}  // namespace kestova::garmin
