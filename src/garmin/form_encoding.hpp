#pragma once
// application/x-www-form-urlencoded as WHATWG defines it: ASCII letters, digits and "*-._" stay,
// a space becomes "+", every other byte of the UTF-8 text becomes "%" and two upper-case hex
// digits. Also the percent-encoding of one URL path segment.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestova::garmin {

using FormPair = std::pair<std::string, std::string>;

std::string form_encode(std::string_view text);
// name=value pairs, both sides encoded, joined by "&" in the given order.
std::string form_encode_pairs(const std::vector<FormPair>& pairs);

// Encodes controls, space, `"#<>?`{}/%\` and every non-ASCII byte, so the segment can never add
// a level to a path.
std::string encode_path_segment(std::string_view segment);

}  // namespace kestova::garmin
