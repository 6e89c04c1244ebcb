#include "garmin/token_store.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/logging.hpp"
#include "garmin/harness.hpp"

namespace kestova::garmin {
namespace {

using namespace std::chrono;
using fakes::MemoryCredentialStore;
using Op = MemoryCredentialStore::Operation;

const std::string service(credential_service);

struct StoreTest : ::testing::Test {
    std::shared_ptr<MemoryCredentialStore> credentials = std::make_shared<MemoryCredentialStore>();
    // Built from the credentials, so it must be declared after them.
    KeychainTokenStore store{credentials};
    Tokens tokens{"access-1", "refresh-1", "CLIENT", core::Timestamp{sys_days{year{2025} / 3 / 1} + hours{7}},
                  std::nullopt};

    // Writes both entries past the store, whose cache does not learn of them.
    void put_meta(const std::string& meta) {
        credentials->put(service, "access", "access-1");
        credentials->put(service, "default", meta);
    }
};

TEST_F(StoreTest, NothingStoredIsSignedOut) {
    EXPECT_EQ(store.load().value(), std::nullopt);
    EXPECT_EQ(core::to_compact_json(to_json(token_status(store).value())),
              R"({"signed_in":false,"expires_at":null,"client_id":null})");
}

TEST_F(StoreTest, SaveWritesBothEntriesAndLoadsThemBack) {
    // The 250 ms show that fractions of a second survive the text form.
    tokens.expires_at += milliseconds{250};
    tokens.refresh_expires_at = tokens.expires_at + hours{24};
    ASSERT_TRUE(store.save(tokens));
    EXPECT_EQ(credentials->get(service, "access"), "access-1");
    EXPECT_EQ(credentials->get(service, "default"),
              R"({"refresh_token":"refresh-1","client_id":"CLIENT","expires_at":"2025-03-01T07:00:00.250Z",)"
              R"("refresh_expires_at":"2025-03-02T07:00:00.250Z"})");
    // A new store has an empty cache, so equality here proves that the entries themselves hold
    // everything.
    KeychainTokenStore fresh{credentials};
    EXPECT_EQ(fresh.load().value(), tokens);
    EXPECT_EQ(core::to_compact_json(to_json(token_status(fresh).value())),
              R"({"signed_in":true,"expires_at":"2025-03-01T07:00:00.250Z","client_id":"CLIENT"})");
}

TEST_F(StoreTest, MetaIsReadStrictly) {
    struct Case {
        std::string meta;
        bool ok;
    };
    const std::vector<Case> cases = {
        {R"({"refresh_token":"refresh-1","client_id":"CLIENT","expires_at":"2025-03-01T07:00:00Z"})", true},
        {R"( {"refresh_token":"refresh-1","client_id":"CLIENT","expires_at":"2025-03-01T09:00:00+02:00",)"
         R"("refresh_expires_at":null,"extra":1} )",
         true},
        {R"({"refresh_token":"refresh-1","expires_at":"2025-03-01T07:00:00Z"})", false},
        {R"({"refresh_token":"refresh-1","client_id":"CLIENT","client_id":"X","expires_at":"2025-03-01T07:00:00Z"})",
         false},
        {R"({"refresh_token":"refresh-1","client_id":"CLIENT","expires_at":"2025-03-01T07:00:00Z"} x)", false},
        {R"({"refresh_token":"refresh-1","client_id":"CLIENT","expires_at":"yesterday"})", false},
        {R"({"refresh_token":1,"client_id":"CLIENT","expires_at":"2025-03-01T07:00:00Z"})", false},
        {"\xff", false},
    };
    for (const auto& c : cases) {
        KeychainTokenStore fresh{credentials};
        put_meta(c.meta);
        const auto loaded = fresh.load();
        if (c.ok) {
            ASSERT_TRUE(loaded) << c.meta;
            EXPECT_EQ(*loaded, tokens) << c.meta;
        } else {
            EXPECT_EQ(loaded.error(), AppError::keychain("stored credentials are malformed")) << c.meta;
        }
    }
}

TEST_F(StoreTest, AccessTokenMustBeUtf8) {
    put_meta(R"({"refresh_token":"r","client_id":"C","expires_at":"2025-03-01T07:00:00Z"})");
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. The other entry is well
    // formed, so the error can only come from this one.
    credentials->put(service, "access", "\xc3\x28");
    EXPECT_EQ(store.load().error(), AppError::keychain("stored access token is not valid UTF-8"));
}

TEST_F(StoreTest, OneEntryAloneIsSignedOutAndLeftInPlace) {
    // This text is not JSON, yet no error follows: without an access token the other entry is not
    // judged.
    credentials->put(service, "default", "whatever");
    EXPECT_EQ(store.load().value(), std::nullopt);
    EXPECT_EQ(credentials->get(service, "default"), "whatever");
    ASSERT_TRUE(store.save(tokens));
    EXPECT_EQ(KeychainTokenStore{credentials}.load().value(), tokens);
}

TEST_F(StoreTest, SizeLimitIsCheckedBeforeAnythingIsWritten) {
    // The limit is inclusive: 2560 bytes pass and 2561 do not.
    tokens.access_token.assign(2560, 'a');
    EXPECT_TRUE(store.save(tokens));
    tokens.access_token.assign(2561, 'a');
    const auto calls_before = credentials->calls().size();
    EXPECT_EQ(store.save(tokens).error(),
              AppError::keychain("the 'access' keychain entry is 2561 bytes, over the 2560-byte limit"));
    tokens.access_token = "a";
    // The token alone would fit, but the JSON around it takes the entry over the limit. Both sizes
    // must be checked before the first write, or the valid "access" entry would already be
    // replaced.
    tokens.refresh_token.assign(2560, 'r');
    EXPECT_EQ(store.save(tokens).error().text().substr(0, 30), "the 'default' keychain entry i");
    EXPECT_EQ(credentials->calls().size(), calls_before);
}

TEST_F(StoreTest, AnExpiryRfc3339CannotWriteIsNotSaved) {
    // RFC 3339 years have four digits, so the year 10000 has no written form. Encoding comes
    // before the first write, which leaves the store empty.
    tokens.expires_at = core::Timestamp{sys_days{year{10000} / 1 / 1}};
    EXPECT_EQ(store.save(tokens).error().text().substr(0, 29), "could not encode credentials:");
    EXPECT_EQ(credentials->size(), 0u);
}

TEST_F(StoreTest, LoadServesTheCacheAfterwards) {
    ASSERT_TRUE(store.save(tokens));
    // Removed behind the store's back; reading the entries again would now give no tokens.
    credentials->erase(service, "access");
    EXPECT_EQ(store.load().value(), tokens);
}

TEST_F(StoreTest, FailedSecondWriteLeavesNothingBehind) {
    ASSERT_TRUE(store.save(tokens));
    // "access" is written first, so this failure comes when the new access token is already beside
    // the old refresh token. Both entries are removed rather than leaving a mixed pair.
    credentials->fail(Op::Write, "default", "disk on fire");
    Tokens newer = tokens;
    newer.access_token = "access-2";
    EXPECT_EQ(store.save(newer).error(), AppError::keychain("disk on fire"));
    EXPECT_EQ(credentials->size(), 0u);
    credentials->stop_failing();
    EXPECT_EQ(store.load().value(), std::nullopt);  // the cache was emptied too
}

TEST_F(StoreTest, AFailedCleanupIsLoggedAndTheWriteFailureReported) {
    const auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    log->set_pattern("%n %l %v");
    core::add_log_sink(log);
    ASSERT_TRUE(store.save(tokens));
    credentials->fail(Op::Write, "default", "disk on fire");
    credentials->fail(Op::Remove, "access", "locked");
    EXPECT_EQ(store.save(tokens).error(), AppError::keychain("disk on fire"));
    core::remove_log_sink(log);
    EXPECT_EQ(log->last_formatted(8),
              std::vector<std::string>{
                  "kestova_lib::session warning token store: could not remove access after a failed save: Keychain\n"});
    EXPECT_EQ(credentials->get(service, "access"), "access-1");
    EXPECT_EQ(credentials->get(service, "default"), std::nullopt);
}

TEST_F(StoreTest, FailedFirstWriteKeepsTheOldState) {
    ASSERT_TRUE(store.save(tokens));
    // This is the first of the two writes, so nothing has changed yet and the old pair stays
    // usable.
    credentials->fail(Op::Write, "access", "locked");
    Tokens newer = tokens;
    newer.access_token = "access-2";
    EXPECT_EQ(store.save(newer).error(), AppError::keychain("locked"));
    EXPECT_EQ(store.load().value(), tokens);
    EXPECT_EQ(credentials->get(service, "default").has_value(), true);
}

TEST_F(StoreTest, ClearDeletesBothEvenWhenTheFirstFails) {
    // Clearing an empty store counts as success.
    EXPECT_TRUE(store.clear());  // nothing stored
    ASSERT_TRUE(store.save(tokens));
    // Fails once only. The second removal is still tried, and the first error is the one returned.
    credentials->fail(Op::Remove, "access", "access denied", 1);
    EXPECT_EQ(store.clear().error(), AppError::keychain("access denied"));
    EXPECT_FALSE(credentials->get(service, "default"));
    EXPECT_EQ(credentials->get(service, "access"), "access-1");
}

TEST_F(StoreTest, ReadFailuresAreKeychainErrors) {
    credentials->fail(Op::Read, "access", "no secret service");
    EXPECT_EQ(store.load().error(), AppError::keychain("no secret service"));
    // A failed read must not be reported as being signed out.
    EXPECT_EQ(token_status(store).error(), AppError::keychain("no secret service"));
    EXPECT_EQ(credentials->calls().back(), "read access");  // "default" was not read
}

}  // namespace
}  // namespace kestova::garmin
