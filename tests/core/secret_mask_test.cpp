#include "core/secret_mask.hpp"

#include <string>

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

// The spellings themselves are tested against the fake token endpoint (di_auth_client_test);
// these are the edges of finding and cutting.
TEST(MaskedExcerpt, MasksWholeSpellingsOnly) {
    const struct {
        const char* text;
        const char* secret;
        const char* excerpt;
    } cases[] = {
        // Near misses stay as they are: a bad escape, a spelling cut short, another character.
        {"a%2Gb a%2", "a/b", "a%2Gb a%2"},
        {"a\\u002 a\\/c a\\ud800b", "a/b", "a\\u002 a\\/c a\\ud800b"},
        {"&#47 a&#x2f", "a/", "&#47 a&#x2f"},
        // Every occurrence, side by side or overlapping, each taken as long as it can be.
        {"abab", "ab", "******"},
        {"aaa", "aa", "***a"},
        {"%25 %", "%", "*** ***"},
        // Tokens are case-sensitive, hex digits are not.
        {"ABC abc %61%62%63 %4a", "abc", "ABC *** *** %4a"},
        // A surrogate pair is one character; each half alone is none.
        {"x\\uD83D\\uDE00y \\uDE00", "x\xF0\x9F\x98\x80y", "*** \\uDE00"},
        // Nested three deep: percent-encoding inside a JSON string inside a JSON string.
        {"a\\\\u00252Fb", "a/b", "***"},
        // Nothing to mask.
        {"abc", "", "abc"},
        {"", "abc", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(masked_excerpt(c.text, c.secret, 500), c.excerpt) << c.text;
    }
}

TEST(MaskedExcerpt, CutCountsCharactersAndNeverShowsAPartOfTheSecret) {
    const std::string secret = "rt/SECRET";
    const std::string escaped = "rt\\/\\u0053ECRET";
    const struct {
        std::string text;
        std::size_t limit;
        std::string excerpt;
    } cases[] = {
        // A spelling that starts before the cut and ends after it is masked whole.
        {std::string(8, 'x') + escaped + "tail", 10, std::string(8, 'x') + "**"},
        {std::string(9, 'x') + escaped, 10, std::string(9, 'x') + "*"},
        {std::string(10, 'x') + escaped, 10, std::string(10, 'x')},
        // Characters, not bytes: é is two bytes.
        {"\xC3\xA9\xC3\xA9" + escaped + "\xC3\xA9", 6, "\xC3\xA9\xC3\xA9***\xC3\xA9"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(masked_excerpt(c.text, secret, c.limit), c.excerpt) << c.text;
    }
}

}  // namespace
}  // namespace kestova::core
