/*
 * Checks repair and validation of UTF-8, cutting a text by characters, and trimming of Unicode
 * white space.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

TEST(Utf8, IllFormedSequencesBecomeOneReplacementEach) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const std::vector<Case> cases = {
        {"plain é 😀", "plain é 😀"},
        {"\xff", fffd},
        {"a\xC3", "a" + fffd},  // truncated two-byte
        {"\xE2\x82", fffd},     // truncated three-byte: one maximal subpart
        {"\xE2\x82"
         "A",
         fffd + "A"},
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xC0\xAF", fffd + fffd},                        // overlong
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_valid_utf8(c.in), c.out) << c.in;
        // Repair leaves well-formed text alone and changes each ill-formed case, so input equal to
        // output is the expected validity.
        EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.in;
    }
}

TEST(Utf8, PrefixCountsScalarValues) {
    // The prefix has three scalar values but 1 + 2 + 4 = 7 bytes; a limit past the end gives the
    // whole text.
    EXPECT_EQ(utf8_prefix("aé😀b", 3), "aé😀");
    EXPECT_EQ(utf8_prefix("ab", 5), "ab");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    // Only the ends are trimmed; the blank between x and y stays.
    EXPECT_EQ(trim_unicode_whitespace(" \t\n\xC2\xA0\xE3\x80\x80x y\xE2\x80\xA8 "), "x y");
    EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero width space is not white space
    EXPECT_EQ(trim_unicode_whitespace("  "), "");
}

}  // namespace
}  // namespace kestova::core
