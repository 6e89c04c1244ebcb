#include "garmin/sign_in.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestova::garmin {
namespace {

constexpr LandingRule garmin{"connect.garmin.com", false};

struct LandingCase {
    const char* address;
    std::optional<std::string> ticket;
};

TEST(LandingTicket, OnlyTheConnectAppWithAServiceTicketLands) {
    const LandingCase cases[] = {
        {"https://connect.garmin.com/app?ticket=ST-0123456-abc-cas", "ST-0123456-abc-cas"},
        {"https://connect.garmin.com/app/?ticket=ST-1", "ST-1"},
        {"https://connect.garmin.com/app/modern/home?a=1&ticket=ST-9&b", "ST-9"},
        {"https://connect.garmin.com:8443/app?ticket=ST-1", "ST-1"},  // the port is not compared
        {"https://CONNECT.garmin.com/app?ticket=ST-1", "ST-1"},       // hosts have no case
        {"https://someone@connect.garmin.com/app?ticket=ST-1", "ST-1"},
        {"https://connect.garmin.com/app?ticket=ST%2D1", "ST-1"},  // decoded before the test
        {"https://connect.garmin.com/app?ticket=ST-a+b%20c", "ST-a b c"},
        {"https://connect.garmin.com/app?ticket=ST-1&ticket=ST-2", "ST-1"},
        {"https://connect.garmin.com/app?ticket=x&ticket=ST-2", "ST-2"},
        {"https://connect.garmin.com/app?ticket=ST-", "ST-"},
        {"https://connect.garmin.com/app?ticket=ST-1#more", "ST-1"},
        // let through
        {"https://connect.garmin.com/apps?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com/App?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com/?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com/x/app?ticket=ST-1", std::nullopt},
        {"http://connect.garmin.com/app?ticket=ST-1", std::nullopt},
        {"https://sso.garmin.com/app?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com.example.net/app?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com@example.net/app?ticket=ST-1", std::nullopt},
        {"https://example.net/?next=https://connect.garmin.com/app?ticket=ST-1", std::nullopt},
        {"https://connect.garmin.com/app?ticket=st-1", std::nullopt},
        {"https://connect.garmin.com/app?ticket=XST-1", std::nullopt},
        {"https://connect.garmin.com/app?tickets=ST-1", std::nullopt},
        {"https://connect.garmin.com/app?ticket", std::nullopt},
        {"https://connect.garmin.com/app", std::nullopt},
        {"https://connect.garmin.com/app#ticket=ST-1", std::nullopt},
        {"connect.garmin.com/app?ticket=ST-1", std::nullopt},
        {"about:blank", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(landing_ticket(c.address, garmin), c.ticket) << c.address;
    }
}

TEST(LandingTicket, PlainHttpLandsOnlyWhereTheRuleAllowsIt) {
    const std::string address = "http://127.0.0.1:43123/app?ticket=ST-7";
    EXPECT_EQ(landing_ticket(address, {"127.0.0.1", true}), "ST-7");
    EXPECT_EQ(landing_ticket(address, {"127.0.0.1", false}), std::nullopt);
    EXPECT_EQ(landing_ticket(address, {"localhost", true}), std::nullopt);
}

TEST(QueryPairs, AreSplitDecodedAndEmptyPiecesSkipped) {
    std::string_view query = "a=1&&b&c=x%20y+z&=v&d=%4&e=%zz&f=%FF&g=1=2";
    std::vector<std::pair<std::string, std::string>> pairs;
    while (auto pair = next_query_pair(query)) {
        pairs.push_back(std::move(*pair));
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"a", "1"},  {"b", ""},    {"c", "x y z"},        {"", "v"},
        {"d", "%4"}, {"e", "%zz"}, {"f", "\xEF\xBF\xBD"}, {"g", "1=2"},
    };
    EXPECT_EQ(pairs, expected);
}

struct RedactionCase {
    const char* address;
    const char* logged;
};

TEST(RedactedAddress, ShowsNoValuePortUserOrFragment) {
    const RedactionCase cases[] = {
        {"https://sso.garmin.com/portal/sso/en-US/sign-in?clientId=GarminConnect&service=https://connect.garmin.com/"
         "app",
         "https://sso.garmin.com/portal/sso/en-US/sign-in?clientId=*&service=*"},
        {"https://connect.garmin.com/app?ticket=ST-0123456-abc-cas", "https://connect.garmin.com/app?ticket=ST-***"},
        {"https://connect.garmin.com/app?ticket=ST%2D9", "https://connect.garmin.com/app?ticket=ST-***"},
        {"https://a.example/p?x=&&y&ticket=ST-1&z=2", "https://a.example/p?x=*&y=*&ticket=ST-***&z=*"},
        {"https://a.example/p?ticket=st-1&ticket=", "https://a.example/p?ticket=*&ticket=*"},
        {"https://a.example/p", "https://a.example/p"},
        {"https://a.example/p?", "https://a.example/p"},
        {"https://a.example/p?&&", "https://a.example/p"},
        {"https://a.example", "https://a.example"},
        {"https://user:secret@a.example:8443/p?q=1#frag=2", "https://a.example/p?q=*"},
        {"https://[::1]:8443/p?q=1", "https://[::1]/p?q=*"},
        {"https://a.example/p?na%6De+x=1", "https://a.example/p?name x=*"},
        {"about:blank", "about://blank"},
        {"/relative?q=1", ":///relative?q=*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redacted_address(c.address), c.logged) << c.address;
    }
}

TEST(RedactedAddress, EscapesControlCharactersSoNoLineCanBeForged) {
    const RedactionCase cases[] = {
        {"https://a.example/p?a%0AINFO%20forged=1", "https://a.example/p?a\\u{a}INFO forged=*"},
        {"https://a.example/p?%0D%00%1B%7F=1", "https://a.example/p?\\u{d}\\u{0}\\u{1b}\\u{7f}=*"},
        {"https://a.example/p?k%C2%85=1", "https://a.example/p?k\\u{85}=*"},  // NEL, a C1 control
        {"https://a.example/p?%C2%A0=1", "https://a.example/p?\xC2\xA0=*"},   // no-break space stays
        {"https://a.example/p?a%5Cu%7Ba%7D=1", "https://a.example/p?a\\\\u{a}=*"},
        {"https://a.example/p\n[INFO] x?q", "https://a.example/p\\u{a}[INFO] x?q=*"},
        {"https://a.example/p%0A", "https://a.example/p%0A"},  // the path is shown as sent
        {"https://a.example/\xFF", "https://a.example/\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redacted_address(c.address), c.logged) << c.address;
    }
}

}  // namespace
}  // namespace kestova::garmin
