/*
 * Pins the three text forms of AppError: the message, the debug text and the compact JSON. A table
 * covers the forms of the variants, and separate tests cover escaping in the debug text, invalid
 * UTF-8 in the JSON and ownership of the Connect kind. The expected texts are exact, so a change
 * of wording, key order or spacing fails here.
 */
#include "core/app_error.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace kestova::core {
namespace {

// One error with its three expected forms. They are literals written out in full, so no
// expectation is computed by the code under test.
struct Case {
    AppError error;
    const char* message;
    const char* debug;
    const char* json;
};

// Most variants put a fixed prefix before their detail. Connect differs: its kind in the JSON is
// the caller's text, its message has no prefix and may be empty, and only the debug text names the
// variant. For Garmin the status 503 appears inside the JSON message, without a key of its own.
TEST(AppError, DisplayDebugAndJsonFormsOfEveryVariant) {
    const Case cases[] = {
        {AppError::not_signed_in(), "Not signed in", "NotSignedIn",
         R"({"kind":"NotSignedIn","message":"Not signed in"})"},
        {AppError::keychain("no entry"), "Keychain error: no entry", R"(Keychain("no entry"))",
         R"({"kind":"Keychain","message":"Keychain error: no entry"})"},
        {AppError::http("bad body"), "Network error: bad body", R"(Http("bad body"))",
         R"({"kind":"Http","message":"Network error: bad body"})"},
        {AppError::network("timed out"), "Can't reach Garmin: timed out", R"(Network("timed out"))",
         R"({"kind":"Network","message":"Can't reach Garmin: timed out"})"},
        {AppError::rate_limited(), "Garmin is rate limiting requests", "RateLimited",
         R"({"kind":"RateLimited","message":"Garmin is rate limiting requests"})"},
        {AppError::garmin(503, "Service Unavailable"), "Garmin returned 503: Service Unavailable",
         R"(Garmin { status: 503, message: "Service Unavailable" })",
         R"({"kind":"Garmin","message":"Garmin returned 503: Service Unavailable"})"},
        {AppError::database("database is locked"), "Database error: database is locked",
         R"(Database("database is locked"))", R"({"kind":"Database","message":"Database error: database is locked"})"},
        {AppError::invalid_input("limit must be at least 1"), "Invalid input: limit must be at least 1",
         R"(InvalidInput("limit must be at least 1"))",
         R"({"kind":"InvalidInput","message":"Invalid input: limit must be at least 1"})"},
        {AppError::cancelled(), "Cancelled", "Cancelled", R"({"kind":"Cancelled","message":"Cancelled"})"},
        {AppError::account_mismatch(), "Synced data belongs to another Garmin account", "AccountMismatch",
         R"({"kind":"AccountMismatch","message":"Synced data belongs to another Garmin account"})"},
        {AppError::update("bad signature"), "Update check failed: bad signature", R"(Update("bad signature"))",
         R"({"kind":"Update","message":"Update check failed: bad signature"})"},
        {AppError::connect("ConfigUnreadable", "Claude's file is not JSON"), "Claude's file is not JSON",
         R"(Connect { kind: "ConfigUnreadable", message: "Claude's file is not JSON" })",
         R"({"kind":"ConfigUnreadable","message":"Claude's file is not JSON"})"},
        {AppError::connect("Empty", ""), "", R"(Connect { kind: "Empty", message: "" })",
         R"({"kind":"Empty","message":""})"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its debug text, as all cases share the same three
        // expectations.
        SCOPED_TRACE(c.debug);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.debug_text(), c.debug);
        EXPECT_EQ(to_compact_json(c.error.to_json()), c.json);
    }
}

TEST(AppError, DebugTextEscapesQuotesBackslashesAndControlCharacters) {
    const AppError error = AppError::database("say \"hi\"\\ it's\n\tok\r\x01");
    EXPECT_EQ(error.debug_text(), R"(Database("say \"hi\"\\ it's\n\tok\r\u{1}"))");
}

TEST(AppError, JsonOfInvalidUtf8TextIsStillWritten) {
    // The byte 0xFF cannot occur in valid UTF-8. The JSON must carry U+FFFD in its place, the
    // bytes EF BF BD, with the text around it intact.
    const AppError error = AppError::database("bad \xff byte");
    EXPECT_EQ(to_compact_json(error.to_json()),
              "{\"kind\":\"Database\",\"message\":\"Database error: bad \xEF\xBF\xBD byte\"}");
}

TEST(AppError, KeepsItsOwnCopyOfTheConnectKind) {
    // A kind text the caller goes on to change, and one that is gone before the error is read.
    std::string reused = "ConfigUnreadable";
    const AppError kept = AppError::connect(reused, "first");
    // Overwrites the text with the same number of characters, so the string needs no new buffer.
    // An error that only pointed at it would now read a row of x.
    reused.assign(reused.size(), 'x');
    // The local string is destroyed when the lambda returns, so the error must hold its own text
    // by then.
    const AppError outlived = [] {
        const std::string formatted = std::string("Config") + "NotWritable";  // longer than the inline buffer
        return AppError::connect(formatted, "second");
    }();
    EXPECT_EQ(kept.kind_name(), "ConfigUnreadable");
    EXPECT_EQ(to_compact_json(kept.to_json()), R"({"kind":"ConfigUnreadable","message":"first"})");
    EXPECT_EQ(outlived.kind_name(), "ConfigNotWritable");
    EXPECT_EQ(outlived.debug_text(), R"(Connect { kind: "ConfigNotWritable", message: "second" })");
    // Copying must carry the owned kind along, and equality must hold between the two objects.
    const AppError copy = outlived;
    EXPECT_EQ(copy, outlived);
}

}  // namespace
}  // namespace kestova::core
