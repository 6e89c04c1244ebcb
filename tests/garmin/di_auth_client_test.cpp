#include "garmin/di_auth_client.hpp"

#include <cctype>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "core/json.hpp"
#include "core/utf8.hpp"

#include "garmin/harness.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;
using fakes::Fault;
using testing::Harness;

Fault answer(int status, std::string body) { return Fault::answer(status, std::move(body), "/di-oauth2-service"); }

// Encodes a JWT part as URL-safe base64 without padding, the form JWTs use.
std::string b64url(std::string_view text) {
    // The length macro counts the terminating NUL that sodium writes, so the string has room for
    // it here and pop_back drops it below. Left in, the NUL would sit inside the token.
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.pop_back();
    return out;
}

TEST(DiAuthClient, ServiceTicketGrantSendsExactHeadersAndForm) {
    Harness h;
    const auto tokens = h.di->exchange_service_ticket("ST-12 a/b");
    ASSERT_TRUE(tokens) << tokens.error().message();
    const auto requests = h.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/di-oauth2-service/oauth/token");
    EXPECT_EQ(request.header("authorization"), "Basic R0FSTUlOX0NPTk5FQ1RfTU9CSUxFX0FORFJPSURfRElfMjAyNVEyOg==");
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.header("expect"));
    EXPECT_FALSE(request.header("user-agent"));
    EXPECT_EQ(request.body,
              "client_id=GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2&service_ticket=ST-12+a%2Fb"
              "&grant_type=https%3A%2F%2Fconnectapi.garmin.com%2Fdi-oauth2-service%2Foauth%2Fgrant%2Fservice_ticket"
              "&service_url=https%3A%2F%2Fconnect.garmin.com%2Fapp");
    EXPECT_EQ(tokens->client_id, CLIENT_IDS[0]);
    EXPECT_EQ(tokens->access_token, h.server.current_access_token());
    EXPECT_EQ(tokens->expires_at, h.now() + seconds{3600});
    EXPECT_EQ(tokens->refresh_expires_at, h.now() + seconds{7'776'000});
}

TEST(DiAuthClient, TriesClientIdsInOrderUntilOneIsAccepted) {
    Harness h;
    // Only the third id is accepted, so the client has to be refused twice before it succeeds:
    // three requests, with ids 0, 1 and 2 in that order.
    h.server.set_accepted_client_ids({std::string(CLIENT_IDS[2])});
    const auto tokens = h.di->exchange_service_ticket("ST-1");
    ASSERT_TRUE(tokens) << tokens.error().message();
    EXPECT_EQ(tokens->client_id, CLIENT_IDS[2]);
    const auto requests = h.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The closing "&" matters because the third id is a prefix of the first two. Without it, a
        // search for the third would also match a request that carried a longer id.
        EXPECT_NE(requests[i].body.find("client_id=" + std::string(CLIENT_IDS[i]) + "&"), std::string::npos);
    }
}

TEST(DiAuthClient, EveryClientIdRejectedNamesThemAll) {
    Harness h;
    h.server.set_accepted_client_ids({});
    const auto tokens = h.di->exchange_service_ticket("ST-1");
    ASSERT_FALSE(tokens);
    // When the ids run out, the error keeps the status and body of the server's refusal and
    // appends the ids in the order they were tried.
    EXPECT_EQ(tokens.error(),
              AppError::garmin(401, R"({"error":"unauthorized_client","error_description":"client not recognised"})"
                                    " (every client ID was rejected: GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2, "
                                    "GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4, GARMIN_CONNECT_MOBILE_ANDROID_DI, "
                                    "GARMIN_CONNECT_MOBILE_IOS_DI)"));
    EXPECT_EQ(h.server.requests().size(), 4u);
}

TEST(DiAuthClient, OtherFailureStopsTheTrial) {
    Harness h;
    // A 500 says nothing about the client id, so trying the next one would be pointless. One
    // request is made and the error carries the body without the list of ids.
    h.server.add_fault(answer(500, "boom"));
    const auto tokens = h.di->exchange_service_ticket("ST-1");
    EXPECT_EQ(tokens.error(), AppError::garmin(500, "boom"));
    EXPECT_EQ(h.server.requests().size(), 1u);
}

// Basic credentials are the client id, a colon and an empty password. "abc:" is four bytes, one
// more than a full base64 group, so the encoding must end in "==".
TEST(DiAuthClient, ThreeCharacterClientIdIsPaddedBase64) {
    Harness h;
    (void)h.di->request_tokens({"abc", {{"x", "y"}}, "", std::nullopt, h.now()});
    EXPECT_EQ(h.server.requests().at(0).header("authorization"), "Basic YWJjOg==");
}

// client_rejected is what lets the trial move on to the next id, so it needs both a fitting status
// (400 or 401) and a fitting error code in a JSON object. A 403 with invalid_client fails on the
// status, a 401 with invalid_grant on the code, and the array on its shape.
TEST(DiAuthClient, RejectionIsOnlyAnUnknownClient) {
    struct Case {
        int status;
        std::string body;
        bool rejected;
    };
    const std::vector<Case> cases = {
        {401, R"({"error":"invalid_client"})", true},
        {400, R"({"error":"unauthorized_client"})", true},
        {403, R"({"error":"invalid_client"})", false},
        {401, R"({"error":"invalid_grant"})", false},
        {400, "not json", false},
        {401, R"(["invalid_client"])", false},
    };
    Harness h;
    for (const auto& c : cases) {
        h.server.add_fault(answer(c.status, c.body));
        const auto result = h.di->request_tokens({"C", {}, "", std::nullopt, h.now()});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().client_rejected, c.rejected) << c.status << " " << c.body;
        // Whether or not the client was rejected, the error keeps the original status and body.
        EXPECT_EQ(result.error().error, AppError::garmin(static_cast<std::uint16_t>(c.status), c.body));
    }
}

TEST(DiAuthClient, SuccessAnswersAreReadStrictly) {
    const std::int64_t n = 1'767'225'600;  // 2026-01-01T00:00:00Z
    const std::string jwt = "h." + b64url(fmt::format(R"({{"exp":{}}})", n)) + ".sig";
    const std::string padded = "h." + b64url(R"({"exp":1767225600})") + "=.sig";
    const std::string fractional = "h." + b64url(fmt::format(R"({{"exp":{}.9}})", n)) + ".sig";
    const std::string beyond_9999 = "h." + b64url(R"({"exp":253402300800})") + ".sig";
    struct Case {
        std::string body;
        bool refresh_grant;
        std::optional<std::string> error;  // none: success
        std::optional<std::string> refresh_token = std::nullopt;
        std::optional<seconds> expires_after_now = std::nullopt;
        std::optional<std::int64_t> expires_epoch = std::nullopt;
    };
    const std::string malformed = "token response was malformed";
    const std::string no_expiry = "token response had no usable expiry";
    const std::string lifetime = "token response had an invalid lifetime";
    const std::vector<Case> cases = {
        {R"({"access_token":"a","refresh_token":"r","expires_in":3600})", false, {}, "r", seconds{3600}},
        {R"({"access_token":"a","expires_in":60})", true, {}, "sent-refresh", seconds{60}},
        {R"({"access_token":"a","expires_in":60})", false, malformed},
        {R"({"access_token":"a","refresh_token":null,"expires_in":60})", true, malformed},
        {R"({"access_token":"","refresh_token":"r","expires_in":60})", false, malformed},
        {R"({"access_token":"a","refresh_token":"r","expires_in":-1})", false, malformed},
        {R"({"access_token":"a","refresh_token":"r","expires_in":3600.5})", false, malformed},
        {R"({"access_token":"a","refresh_token":"r","expires_in":"3600"})", false, malformed},
        {R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854775})", false, lifetime},
        {R"({"access_token":"a","refresh_token":"r","expires_in":9223372036854776})", false, lifetime},
        {R"({"access_token":"a","refresh_token":"r","expires_in":1,"refresh_token_expires_in":9223372036854775})",
         false, lifetime},
        {R"({"access_token":")" + jwt + R"(","refresh_token":"r"})", false, {}, "r", {}, n},
        {R"({"access_token":")" + fractional + R"(","refresh_token":"r","expires_in":null})", false, {}, "r", {}, n},
        {R"({"access_token":")" + padded + R"(","refresh_token":"r"})", false, no_expiry},
        {R"({"access_token":")" + beyond_9999 + R"(","refresh_token":"r"})", false, no_expiry},
        {R"({"access_token":"no-dot","refresh_token":"r"})", false, no_expiry},
        {"", false, malformed},
        {"{\"access_token\":\"a\xff\",", false, malformed},
        {"[1,2,3]", false, malformed},
    };
    Harness h;
    for (const auto& c : cases) {
        h.server.add_fault(answer(200, c.body));
        const auto result =
            h.di->request_tokens({"C",
                                  {},
                                  "sent-refresh",
                                  c.refresh_grant ? std::optional<std::string>("sent-refresh") : std::nullopt,
                                  h.now()});
        if (c.error) {
            ASSERT_FALSE(result) << c.body;
            EXPECT_EQ(result.error().error, AppError::http(*c.error)) << c.body;
            EXPECT_FALSE(result.error().client_rejected);
            continue;
        }
        ASSERT_TRUE(result) << c.body << ": " << result.error().error.message();
        EXPECT_EQ(result->refresh_token, c.refresh_token) << c.body;
        EXPECT_EQ(result->client_id, "C");
        if (c.expires_after_now) {
            EXPECT_EQ(result->expires_at, h.now() + *c.expires_after_now) << c.body;
        }
        if (c.expires_epoch) {
            EXPECT_EQ(result->expires_at, core::Timestamp{seconds{*c.expires_epoch}}) << c.body;
        }
        EXPECT_FALSE(result->refresh_expires_at);
    }
}

TEST(DiAuthClient, NoContentIsMalformed) {
    Harness h;
    // An answer without content gives the same error as the empty 200 body in the cases above.
    h.server.add_fault(Fault::of_kind(Fault::Kind::NoContent, "/di-oauth2-service"));
    const auto result = h.di->request_tokens({"C", {}, "", std::nullopt, h.now()});
    EXPECT_EQ(result.error().error, AppError::http("token response was malformed"));
}

TEST(DiAuthClient, ErrorExcerptMasksTheSecretAndIsCut) {
    Harness h;
    const std::string ticket = "ST-9 x/y";
    h.server.add_fault(answer(400, "bad ticket ST-9 x/y, sent as ST-9+x%2Fy!"));
    auto result = h.di->exchange_service_ticket(ticket);
    EXPECT_EQ(result.error(), AppError::garmin(400, "bad ticket ***, sent as ***!"));

    std::string long_body;
    for (int i = 0; i < 600; ++i)
        long_body += "\xC3\xA9";  // é, two bytes each
    h.server.add_fault(answer(502, long_body));
    result = h.di->refresh_tokens("C", "r", h.now());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text().size(), 1000u);  // 500 characters
}

// Spellings of a secret that a server could echo back.
std::string percent_encoded(std::string_view text, bool every_byte, bool mixed_case) {
    std::string out;
    int escapes = 0;
    for (const char c : text) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
        if (plain && !every_byte) {
            out += c;
            continue;
        }
        const bool upper = !mixed_case || escapes++ % 2 == 0;
        const auto byte = static_cast<unsigned char>(c);
        out += upper ? fmt::format("%{:02X}", byte) : fmt::format("%{:02x}", byte);
    }
    return out;
}

// JSON string content: `"` and `\` escaped, "/" as "\/" and, with `ascii`, every character
// outside printable ASCII (every character with `all`) as \uXXXX escapes.
std::string json_escaped(std::string_view text, bool ascii, bool all = false, bool upper_hex = false) {
    std::string out;
    const auto unit = [&](unsigned value) {
        out += upper_hex ? fmt::format("\\u{:04X}", value) : fmt::format("\\u{:04x}", value);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (all || (ascii && (c < 0x20 || c >= 0x7F))) {
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        } else if (c == '"' || c == '\\' || c == '/') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

// The hex digits of every percent escape in lower case.
std::string lower_case_escapes(std::string text) {
    for (std::size_t i = text.find('%'); i != std::string::npos; i = text.find('%', i + 1)) {
        for (std::size_t k = i + 1; k < i + 3 && k < text.size(); ++k)
            text[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[k])));
    }
    return text;
}

std::string without_quotes(const std::string& text) { return text.substr(1, text.size() - 2); }

std::string html_references(std::string_view text) {
    std::string out;
    int references = 0;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
            out += c;
        } else if (c == '"') {
            out += "&quot;";
        } else {
            const int code = static_cast<unsigned char>(c);
            out += references++ % 2 == 0 ? fmt::format("&#{};", code) : fmt::format("&#x{:X};", code);
        }
    }
    return out;
}

// A server that echoes the ticket or refresh token in any of the spellings below shows "***"
// in its place, however it spells it, and the cut at 500 characters never shows a part of it.
TEST(DiAuthClient, ErrorExcerptMasksTheSecretInEverySpellingAServerEchoesIt) {
    const std::string secret = "ST-42 a/b+c=\xC3\xA9\xF0\x9F\x98\x80\"z";  // ST-42 a/b+c=é😀"z
    const struct {
        const char* name;
        std::string spelled;
    } spellings[] = {
        {"as sent", secret},
        {"form-encoded", form_encode(secret)},
        {"form-encoded, lower-case hex", lower_case_escapes(form_encode(secret))},
        {"percent-encoded, mixed case, %20 for the space", percent_encoded(secret, false, true)},
        {"every byte percent-encoded", percent_encoded(secret, true, true)},
        {"form-encoded twice", form_encode(form_encode(secret))},
        {"JSON string, UTF-8 kept", without_quotes(core::to_compact_json(core::Json(secret)))},
        {"JSON string with \\/ and \\u escapes", json_escaped(secret, true)},
        {"\\u escape of every character", json_escaped(secret, true, true, true)},
        {"JSON text inside a JSON string", json_escaped(json_escaped(secret, true), false)},
        {"HTML character references", html_references(secret)},
        {"a different spelling for each character", "ST-42+a\\/b%2bc\\u003D%C3%A9\\uD83D\\ude00&quot;z"},
    };
    const std::string before = R"({"error":"invalid_grant","error_description":"unknown ticket )";
    const std::string after = R"(","status":400})";
    const std::string near_the_cut(480, 'x');  // the spelled secret reaches past character 500

    Harness h;
    for (const auto& spelling : spellings) {
        for (const std::string& lead : {before, near_the_cut}) {
            h.server.set_token_error_echo(400, [&](const std::string& received) {
                return received == secret ? lead + spelling.spelled + after : "the fake got " + received;
            });
            const std::string expected(core::utf8_prefix(lead + "***" + after, 500));
            const auto exchanged = h.di->exchange_service_ticket(secret);
            ASSERT_FALSE(exchanged) << spelling.name;
            EXPECT_EQ(exchanged.error(), AppError::garmin(400, expected)) << spelling.name;
            const auto refreshed = h.di->refresh_tokens(CLIENT_IDS[0], secret, h.now());
            ASSERT_FALSE(refreshed) << spelling.name;
            EXPECT_EQ(refreshed.error(), AppError::garmin(400, expected)) << spelling.name;
        }
    }
}

TEST(DiAuthClient, RefreshGrantSendsItsForm) {
    Harness h;
    h.sign_in();
    // Read before the refresh, while it is still the token the client will send. The requests are
    // cleared next so that at(0) is the refresh and not the sign-in.
    const std::string refresh = h.server.current_refresh_token();
    h.server.clear_requests();
    const auto tokens = h.di->refresh_tokens(CLIENT_IDS[1], refresh, h.now());
    ASSERT_TRUE(tokens) << tokens.error().message();
    // The token is appended unencoded, which matches only while the fake's tokens hold no
    // character that form encoding changes.
    EXPECT_EQ(h.server.requests().at(0).body,
              "grant_type=refresh_token&client_id=GARMIN_CONNECT_MOBILE_ANDROID_DI_2024Q4&refresh_token=" + refresh);
    EXPECT_EQ(tokens->client_id, CLIENT_IDS[1]);
}

TEST(DiAuthClient, TransportFailureIsHttp) {
    // The test expects no listener on port 1, so the connection itself fails and there is no HTTP
    // status to report.
    auto di = DiAuthClient::create({"http://127.0.0.1:1", testing::loopback_http(), core::system_clock()}).value();
    const auto result = di->refresh_tokens("C", "r", core::Timestamp{});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), AppError::Kind::Http);
    EXPECT_FALSE(result.error().text().empty());
}

TEST(ExpiryAfter, KeepsTheSubSecondPartAndRefusesYearsPast9999) {
    const core::Timestamp now = core::Timestamp{seconds{1'700'000'000}} + microseconds{250'000};
    EXPECT_EQ(expiry_after(now, 3600).value(), now + seconds{3600});
    // The last second of 9999 is the last instant a lifetime may reach.
    const core::Timestamp whole = core::Timestamp{seconds{1'700'000'000}};
    const core::Timestamp last =
        core::Timestamp{sys_days{year{9999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}};
    const auto to_last = static_cast<std::uint64_t>(duration_cast<seconds>(last - whole).count());
    EXPECT_EQ(expiry_after(whole, to_last).value(), last);
    EXPECT_EQ(expiry_after(whole, to_last + 1).error(), AppError::http("token response had an invalid lifetime"));
}

}  // namespace
}  // namespace kestova::garmin
