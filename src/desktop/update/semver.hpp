#pragma once
// Semantic versions (semver.org 2.0): MAJOR.MINOR.PATCH with an optional pre-release after "-"
// and build metadata after "+". Precedence ignores the build metadata; a pre-release comes
// before its release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestova::desktop::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // the dot-separated identifiers; empty for a release
};

// None for anything that is not a semantic version (leading zeros, missing parts, "v1.2.3", ...).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: major, minor, patch, then the pre-release identifiers.
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace kestova::desktop::update
