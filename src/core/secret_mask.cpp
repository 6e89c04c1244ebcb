#include "core/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utf8.hpp"

namespace kestova::core {
namespace {

constexpr std::string_view mask = "***";
// A JSON string holding a JSON text that holds percent-encoded text nests three deep.
constexpr int max_nesting = 3;
// "&#1114111;" has seven digits.
constexpr int max_reference_digits = 7;

// One character as the text spells it at some position: its bytes (one for a percent escape, a
// whole UTF-8 sequence otherwise) and the position just after the spelling.
struct Spelled {
    std::array<char, 4> bytes{};
    std::size_t length = 0;
    std::size_t end = 0;

    std::string_view view() const { return {bytes.data(), length}; }
};

// An ASCII character as spelled at some position, and the position after it.
struct Letter {
    char c;
    std::size_t end;
};

// A number read from digits, and the position after its last spelling.
struct Number {
    std::uint32_t value;
    std::size_t end;
};

std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

std::optional<Spelled> utf8_of(std::uint32_t code_point, std::size_t end) {
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) return std::nullopt;
    Spelled s;
    s.end = end;
    const auto put = [&](std::uint32_t byte) { s.bytes[s.length++] = static_cast<char>(byte); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
    return s;
}

std::optional<std::uint32_t> digit_value(char c, std::uint32_t base) {
    std::uint32_t value = 0;
    if (c >= '0' && c <= '9') {
        value = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
        return std::nullopt;
    }
    return value < base ? std::optional(value) : std::nullopt;
}

// Every way a text spells one character at a position: as it stands, and through escapes.
struct Spellings {
    Spelled raw;
    const std::vector<Spelled>* escaped = nullptr;  // none when the position starts no escape

    template <class F>
    void each(F&& f) const {
        f(raw);
        if (escaped) {
            for (const Spelled& s : *escaped)
                f(s);
        }
    }
};

// Reads the spellings of one text. Each escape's own characters (the "%", the hex digits, the
// backslash) may be spelled one level less deep, which is what nesting means here. What a
// position spells through escapes is worked out once per depth and kept, since the searches from
// neighbouring starts read the same positions again.
class Speller {
public:
    explicit Speller(std::string_view text) : text_(text) {}

    // Every way the text spells one character at `at` (before its end), with escapes nested up
    // to `depth` deep.
    Spellings spell(std::size_t at, int depth) {
        const auto lead = static_cast<unsigned char>(text_[at]);
        Spellings out;
        out.raw.length = std::min(sequence_length(lead), text_.size() - at);
        std::copy_n(text_.data() + at, out.raw.length, out.raw.bytes.data());
        out.raw.end = at + out.raw.length;
        // Every escape, and every spelling of an escape's first character, begins with one of these.
        if (depth == 0 || (lead != '%' && lead != '+' && lead != '\\' && lead != '&')) return out;
        const auto [found, added] = escaped_.try_emplace(at * (max_nesting + 1) + static_cast<std::size_t>(depth));
        // A reference: working the escapes out adds entries, which may rehash (and so move
        // iterators, never elements).
        std::vector<Spelled>& kept = found->second;
        if (added) kept = escapes(at, depth);
        out.escaped = &kept;
        return out;
    }

private:
    std::vector<Spelled> escapes(std::size_t at, int depth) {
        std::vector<Spelled> out;
        for (const Letter& first : letters(at, depth - 1)) {
            switch (first.c) {
                case '+':  // a space in form encoding
                    out.push_back(Spelled{{' '}, 1, first.end});
                    break;
                case '%':
                    for (const Number& byte : fixed_digits(first.end, depth - 1, 16, 2))
                        out.push_back(Spelled{{static_cast<char>(byte.value)}, 1, byte.end});
                    break;
                case '\\':
                    json_escape(first.end, depth - 1, out);
                    break;
                case '&':
                    html_reference(first.end, depth - 1, out);
                    break;
                default:
                    break;
            }
        }
        return out;
    }

    // The ASCII characters spelled at `at`, each with the position after its spelling.
    std::vector<Letter> letters(std::size_t at, int depth) {
        std::vector<Letter> out;
        if (at >= text_.size()) return out;
        spell(at, depth).each([&](const Spelled& s) {
            if (s.length == 1 && static_cast<unsigned char>(s.bytes[0]) < 0x80) out.push_back({s.bytes[0], s.end});
        });
        return out;
    }

    // Ends of the spellings of the ASCII text `word` from `at`.
    std::vector<std::size_t> literal(std::size_t at, int depth, std::string_view word) {
        std::vector<std::size_t> ends{at};
        for (const char wanted : word) {
            std::vector<std::size_t> next;
            for (const std::size_t end : ends) {
                for (const Letter& letter : letters(end, depth)) {
                    if (letter.c == wanted) next.push_back(letter.end);
                }
            }
            ends = std::move(next);
        }
        return ends;
    }

    // Exactly `count` digits of `base`.
    std::vector<Number> fixed_digits(std::size_t at, int depth, std::uint32_t base, int count) {
        std::vector<Number> numbers{{0, at}};
        for (int i = 0; i < count; ++i) {
            std::vector<Number> next;
            for (const Number& n : numbers) {
                for (const Letter& letter : letters(n.end, depth)) {
                    if (const auto digit = digit_value(letter.c, base)) {
                        next.push_back({n.value * base + *digit, letter.end});
                    }
                }
            }
            numbers = std::move(next);
        }
        return numbers;
    }

    // "\" has been read: a short escape or "uXXXX", a high surrogate followed by "\uXXXX" of a
    // low one.
    void json_escape(std::size_t at, int depth, std::vector<Spelled>& out) {
        for (const Letter& letter : letters(at, depth)) {
            char c = 0;
            switch (letter.c) {
                case '"':
                case '\\':
                case '/':
                    c = letter.c;
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'u':
                    for (const Number& unit : fixed_digits(letter.end, depth, 16, 4))
                        json_unit(unit, depth, out);
                    continue;
                default:
                    continue;
            }
            out.push_back(Spelled{{c}, 1, letter.end});
        }
    }

    void json_unit(const Number& unit, int depth, std::vector<Spelled>& out) {
        if (unit.value < 0xD800 || unit.value > 0xDBFF) {
            if (auto s = utf8_of(unit.value, unit.end)) out.push_back(*s);
            return;
        }
        for (const std::size_t after_u : literal(unit.end, depth, "\\u")) {
            for (const Number& low : fixed_digits(after_u, depth, 16, 4)) {
                if (low.value < 0xDC00 || low.value > 0xDFFF) continue;
                const std::uint32_t code_point = 0x10000 + ((unit.value - 0xD800) << 10) + (low.value - 0xDC00);
                if (auto s = utf8_of(code_point, low.end)) out.push_back(*s);
            }
        }
    }

    // "&" has been read: "#" and decimal digits, "#x" and hex digits, or a name; then ";".
    void html_reference(std::size_t at, int depth, std::vector<Spelled>& out) {
        static constexpr std::pair<std::string_view, char> names[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''},
        };
        for (const auto& [name, c] : names) {
            for (const std::size_t end : literal(at, depth, name))
                out.push_back(Spelled{{c}, 1, end});
        }
        const auto add = [&](const std::vector<Number>& numbers) {
            for (const Number& n : numbers) {
                if (auto s = utf8_of(n.value, n.end)) out.push_back(*s);
            }
        };
        for (const std::size_t after_hash : literal(at, depth, "#")) {
            add(reference_digits(after_hash, depth, 10));
            for (const Letter& letter : letters(after_hash, depth)) {
                if (letter.c == 'x' || letter.c == 'X') add(reference_digits(letter.end, depth, 16));
            }
        }
    }

    // One to max_reference_digits digits, then ";".
    std::vector<Number> reference_digits(std::size_t at, int depth, std::uint32_t base) {
        std::vector<Number> done;
        std::vector<Number> numbers{{0, at}};
        for (int i = 0; i < max_reference_digits && !numbers.empty(); ++i) {
            std::vector<Number> next;
            for (const Number& n : numbers) {
                for (const Letter& letter : letters(n.end, depth)) {
                    if (const auto digit = digit_value(letter.c, base))
                        next.push_back({n.value * base + *digit, letter.end});
                }
            }
            numbers = std::move(next);
            for (const Number& n : numbers) {
                for (const std::size_t end : literal(n.end, depth, ";"))
                    done.push_back({n.value, end});
            }
        }
        return done;
    }

    std::string_view text_;
    std::unordered_map<std::size_t, std::vector<Spelled>> escaped_;  // by position and depth
};

// Finds spellings of the secret: the end of the longest one that starts at a position.
class SecretFinder {
public:
    SecretFinder(std::string_view text, std::string_view secret) : text_(text), speller_(text), secret_(secret) {}

    std::optional<std::size_t> longest_at(std::size_t at) {
        // Text positions reached after each count of the secret's bytes; a spelled character
        // covers one to four bytes, so five rows of a ring hold every count still open.
        for (auto& row : reached_)
            row.clear();
        reached_[0].push_back(at);
        std::optional<std::size_t> longest;
        for (std::size_t matched = 0; matched < secret_.size(); ++matched) {
            auto& row = reached_[matched % reached_.size()];
            for (const std::size_t position : row) {
                if (position >= text_.size()) continue;
                speller_.spell(position, max_nesting).each([&](const Spelled& s) {
                    if (!secret_.substr(matched).starts_with(s.view())) return;
                    const std::size_t now = matched + s.length;
                    if (now == secret_.size()) {
                        longest = std::max(longest.value_or(0), s.end);
                        return;
                    }
                    auto& target = reached_[now % reached_.size()];
                    if (std::find(target.begin(), target.end(), s.end) == target.end()) target.push_back(s.end);
                });
            }
            row.clear();
            if (std::all_of(reached_.begin(), reached_.end(), [](const auto& r) { return r.empty(); })) break;
        }
        return longest;
    }

private:
    std::string_view text_;
    Speller speller_;
    std::string_view secret_;
    std::array<std::vector<std::size_t>, 5> reached_;
};

}  // namespace

std::string masked_excerpt(std::string_view text, std::string_view secret, std::size_t limit) {
    SecretFinder finder(text, secret);
    std::string out;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size() && characters < limit) {
        if (!secret.empty()) {
            if (const auto end = finder.longest_at(at)) {
                out += mask;
                characters += mask.size();
                at = *end;
                continue;
            }
        }
        const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
        out.append(text.substr(at, length));
        ++characters;
        at += length;
    }
    return std::string(utf8_prefix(out, limit));
}

}  // namespace kestova::core
