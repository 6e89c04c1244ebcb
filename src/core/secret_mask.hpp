#pragma once
// Masks a secret (a ticket, a token) in text that a server sent back, such as an error body that
// echoes the request. The secret is found in every spelling a server plausibly uses, and the
// spelling may change from one character to the next:
//   - as is;
//   - percent-encoded, hex digits in either case, with "+" for a space (form encoding);
//   - JSON-escaped: the short escapes ("\/", "\"", "\\", "\n", ...) and "\uXXXX" for any
//     character, hex digits in either case, a surrogate pair for one beyond U+FFFF;
//   - as an HTML character reference ("&#47;", "&#x2F;", "&amp;", ...);
//   - any of these nested up to three deep, as when a JSON string holds percent-encoded text or
//     a JSON text of its own ("\\\/"), or a percent-encoded text is encoded again ("%252F").

#include <cstddef>
#include <string>
#include <string_view>

namespace kestova::core {

// The first `limit` Unicode scalar values of `text` (valid UTF-8) once every occurrence of
// `secret` is replaced by "***". Occurrences are replaced from the left, each as long as it can
// be; one that starts within the limit is replaced whole however far it reaches, so the cut never
// leaves a part of the secret. An empty secret masks nothing.
std::string masked_excerpt(std::string_view text, std::string_view secret, std::size_t limit);

}  // namespace kestova::core
