/*
 * Compares debug_quoted with expected texts: quotes, backslashes and control characters are
 * escaped, other text stays, and an invalid byte becomes U+FFFD.
 */
#include "core/quoted.hpp"

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

TEST(DebugQuoted, EscapesQuotesBackslashesAndControlsOnly) {
    const struct {
        // A view with an explicit length can hold a NUL byte.
        std::string_view text;
        const char* quoted;
    } cases[] = {
        {"plain 'text' é", R"("plain 'text' é")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\t\r\n", R"("\t\r\n")"},
        {std::string_view("\0\x01\x1f\x7f", 4), R"("\0\u{1}\u{1f}\u{7f}")"},
        {"next\xC2\x85line\xC2\xA0", "\"next\\u{85}line\xC2\xA0\""},  // NEL is a control, no-break space is not
        {"\xFF", "\"\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_quoted(c.text), c.quoted);
    }
}

}  // namespace
}  // namespace kestova::core
