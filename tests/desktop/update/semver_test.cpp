/*
 * Checks which texts parse_semver accepts and how compare orders the results. The update check
 * rests on both, since it offers a release just when its version is the greater one.
 */
#include "desktop/update/semver.hpp"

#include <gtest/gtest.h>

namespace kestova::desktop::update {
namespace {

TEST(SemVer, ParsesOnlySemanticVersions) {
    for (const char* good : {"0.2.1", "10.20.30", "1.0.0-alpha.1", "1.0.0-0.3.7", "1.0.0+build.5", "1.0.0-rc.1+x-y"}) {
        EXPECT_TRUE(parse_semver(good)) << good;
    }
    // Includes numbers with leading zeros, empty identifiers, surrounding spaces and a major
    // number too large for 64 bits.
    for (const char* bad :
         {"", "0.2", "0.2.1.0", "v0.2.1", "01.2.3", "0.02.1", "0.2.1-", "0.2.1-01", "0.2.1+", "0.2.1-a..b", "0.2.1 ",
          " 0.2.1", "0.2.1-é", "a.b.c", "-1.2.3", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << bad;
    }
}

TEST(SemVer, OrdersByPrecedence) {
    // Each one comes before the next (semver.org's own example, then more).
    const std::vector<const char*> ascending = {
        "0.2.0",      "0.2.1",        "0.2.2-0",       "0.2.2-alpha", "0.2.2-alpha.1", "0.2.2-alpha.beta",
        "0.2.2-beta", "0.2.2-beta.2", "0.2.2-beta.11", "0.2.2-rc.1",  "0.2.2",         "0.2.10",
        "0.10.0",     "1.0.0",        "2.0.0"};
    // Neighbours are compared in both directions: 15 versions give 14 pairs.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = parse_semver(ascending[i]).value();
        const auto b = parse_semver(ascending[i + 1]).value();
        EXPECT_EQ(compare(a, b), std::strong_ordering::less) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare(b, a), std::strong_ordering::greater) << ascending[i + 1] << " > " << ascending[i];
    }
    // Build metadata after the plus sign has no part in precedence.
    EXPECT_EQ(compare(parse_semver("1.2.3+a").value(), parse_semver("1.2.3+b").value()), std::strong_ordering::equal);
}

}  // namespace
}  // namespace kestova::desktop::update
