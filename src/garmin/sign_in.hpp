#pragma once
// The pure parts of the sign-in window: recognising the address on which Garmin's sign-in page
// lands with its service ticket, and the redacted form of a navigation address for the log.
//
// Addresses are split as RFC 3986's generic syntax does (scheme, authority, path, query,
// fragment), with no normalisation: the web view hands over addresses it has already normalised.
// Query pairs are read as application/x-www-form-urlencoded. The redacted form never holds a
// query value (a ticket shows as "ticket=ST-***"), a port, user information or a fragment, and its
// control characters are escaped, so that no address can write a line of its own into the log.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestova::garmin {

// Where a ticket landing goes: https://<web_host>/app or /app/..., any port.
struct LandingRule {
    std::string_view web_host;      // lower case, e.g. "connect.garmin.com"
    bool allow_plain_http = false;  // test builds only: http:// lands as well
};

// The service ticket when `address` is a ticket landing: the first query pair whose decoded key
// is "ticket" and whose decoded value begins with "ST-". None for every other address.
std::optional<std::string> landing_ticket(std::string_view address, const LandingRule& rule);

// The next pair of `query` (text after "?", without the fragment), decoded, consuming it from
// the front; empty pieces are skipped, a piece without "=" is a key with an empty value. None
// at the end.
std::optional<std::pair<std::string, std::string>> next_query_pair(std::string_view& query);

// "<scheme>://<host><path>", then "?" and the redacted pairs joined by "&" when the query has
// any; control characters escaped.
std::string redacted_address(std::string_view address);

}  // namespace kestova::garmin
