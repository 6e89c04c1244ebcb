/*
 * Parses semantic versions into numbers and pre-release identifiers, and orders two of them.
 * parse_semver peels the text from the right: build metadata is checked and dropped, the
 * pre-release is stored, and the rest must be exactly three numbers. compare relies on this
 * parsing and repeats none of its checks, so a SemVer filled in by hand must keep the same rules.
 */
#include "desktop/update/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace kestova::desktop::update {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports overflow through `error`: 18446744073709551615 is accepted, and one more
    // gives none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        // Empty parts are kept: "1..2" gives "1", an empty part and "2". The callers refuse empty
        // parts, which is how a doubled or trailing dot is caught.
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    // The plus is handled before the dash because metadata may contain hyphens: 1.2.3+a-b has no
    // pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        for (const auto identifier : split(text.substr(plus + 1), '.')) {
            if (!is_identifier(identifier)) return std::nullopt;
        }
        text = text.substr(0, plus);
    }
    SemVer version;
    // Only the first dash separates; later ones belong to the identifiers, so 1.0.0-rc-1.2 stores
    // "rc-1" and "2".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        for (const auto identifier : split(text.substr(dash + 1), '.')) {
            // Refusing digit-only identifiers that number() cannot read is what lets compare
            // dereference its result unchecked.
            if (!is_identifier(identifier) || (is_digits(identifier) && !number(identifier))) return std::nullopt;
            version.pre_release.emplace_back(identifier);
        }
        text = text.substr(0, dash);
    }
    const auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = number(core[0]);
    const auto minor = number(core[1]);
    const auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
    if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
        return order;
    }
    // A release outranks each of its pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const std::string& x = a.pre_release[i];
        const std::string& y = b.pre_release[i];
        const bool x_numeric = is_digits(x);
        const bool y_numeric = is_digits(y);
        std::strong_ordering order = std::strong_ordering::equal;
        if (x_numeric && y_numeric) {
            // As numbers, rc.9 comes before rc.10; compared as text they would be the other way
            // round.
            order = *number(x) <=> *number(y);
        } else if (x_numeric != y_numeric) {
            // Numeric identifiers come before alphanumeric ones.
            order = x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            // Text goes by character code, so upper case precedes lower case: "Beta" comes before
            // "alpha".
            order = x.compare(y) <=> 0;
        }
        if (order != 0) return order;
    }
    // The shared identifiers are all equal here, so the longer list ranks higher: 1.0.0-rc comes
    // before 1.0.0-rc.1. Two releases with equal numbers have empty lists and come out equal.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace kestova::desktop::update
