// No ticket, access token or refresh token may reach a log line or an error text, whatever
// happens on the way: sign-in, refresh, failing requests, a session that ends.

#include <gtest/gtest.h>

#include "garmin/harness.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;
using fakes::Fault;
using testing::Harness;
using testing::LogCapture;
using Op = fakes::MemoryCredentialStore::Operation;

TEST(Secrets, NeverReachLogsOrErrorTexts) {
    LogCapture log;
    Harness h;
    std::vector<std::string> secrets;
    std::vector<AppError> errors;
    const auto note_tokens = [&](const Tokens& tokens) {
        secrets.push_back(tokens.access_token);
        secrets.push_back(tokens.refresh_token);
    };
    const auto note = [&](const auto& result) {
        if (!result) errors.push_back(result.error());
    };

    // A sign-in whose first client id is refused with an answer that echoes the ticket.
    const std::string ticket = "ST-4711-QuiteSecret/Ticket value-cas";
    secrets.push_back(ticket);
    h.server.add_fault(Fault::answer(
        401, R"({"error":"invalid_client","ticket":")" + ticket + "\",\"sent\":\"" + form_encode(ticket) + "\"}",
        "/di-oauth2-service"));
    h.server.add_fault(
        Fault::answer(400, "no such ticket: " + ticket + " / " + form_encode(ticket), "/di-oauth2-service"));
    note(h.di->exchange_service_ticket(ticket));
    const Tokens first = h.sign_in(ticket + "2");
    secrets.push_back(ticket + "2");
    note_tokens(first);

    // A refresh, then a failing refresh whose answer echoes the refresh token.
    const auto refreshed = h.session.valid_tokens(h.store, *h.di, RefreshMode::always(), h.now(), h.notify);
    ASSERT_TRUE(refreshed);
    note_tokens(*refreshed);
    h.server.add_fault(Fault::answer(500, "refresh " + refreshed->refresh_token + " failed", "/di-oauth2-service"));
    note(h.session.valid_tokens(h.store, *h.di, RefreshMode::always(), h.now(), h.notify));

    // Data requests: a 404, a malformed answer, then rejections that end the session while the
    // credential store refuses to delete (so the session logs its warning).
    const auto ctx = h.context();
    h.server.add_fault(Fault::status_of(404, "/hrv-service"));
    note(h.api->daily_hrv(ctx, year{2025} / 1 / 1));
    h.server.add_fault(Fault::of_kind(Fault::Kind::MalformedJson, "/hrv-service"));
    note(h.api->daily_hrv(ctx, year{2025} / 1 / 1));
    h.server.add_fault(Fault::status_of(401, "/hrv-service", -1));
    h.credentials->fail(Op::Remove, "access", "denied");
    note(h.api->daily_hrv(ctx, year{2025} / 1 / 1));
    secrets.push_back(h.server.current_access_token());
    secrets.push_back(h.server.current_refresh_token());

    ASSERT_GE(errors.size(), 5u);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    bool saw_warning = false;
    for (const auto& line : lines) {
        saw_warning = saw_warning ||
                      line.find("kestova_lib::session warning: session: could not clear expired tokens: Keychain") !=
                          std::string::npos;
        for (const auto& secret : secrets) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
            EXPECT_EQ(line.find(form_encode(secret)), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(saw_warning);
    for (const auto& error : errors) {
        for (const std::string& text : {error.message(), error.debug_text(), core::to_compact_json(error.to_json())}) {
            for (const auto& secret : secrets) {
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
                EXPECT_EQ(text.find(form_encode(secret)), std::string::npos) << text;
            }
        }
    }
}

}  // namespace
}  // namespace kestova::garmin
