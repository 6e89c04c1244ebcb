#pragma once
// A text as a quoted string literal in the usual structured debug notation (Rust's {:?}): quotes,
// backslashes and control characters escaped (\", \\, \t, \r, \n, \0, else \u{<hex>} for
// U+0000 to U+001F and U+007F to U+009F), everything else as it stands; bytes that are not UTF-8
// become U+FFFD. Used where a text is shown inside a message: AppError's debug form, the IPC
// layer's argument errors.

#include <string>
#include <string_view>

namespace kestova::core {

std::string debug_quoted(std::string_view text);

}  // namespace kestova::core
