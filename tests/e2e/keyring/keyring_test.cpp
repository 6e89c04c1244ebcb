// Runs under run_with_keyring.sh (SecretService.*) or with an unreachable session bus
// (NoSecretService.*); see CMakeLists.txt.

#include <gtest/gtest.h>

#include "garmin/token_store.hpp"
#include "platform/credential_store.hpp"

namespace kestova {
namespace {

using namespace std::chrono;

// A name used only by these tests keeps their entries apart from those saved under
// garmin::credential_service.
const std::string service = "kestova-keyring-test";

TEST(SecretService, WritesReadsOverwritesAndDeletesEntries) {
    auto store = platform::system_credential_store();
    // Nothing may be stored under this name yet, so the test needs a keyring without entries from
    // an earlier run.
    EXPECT_EQ(store->read(service, "access").value(), std::nullopt);
    // The length is given because the text contains a zero byte, where a plain C string would end
    // after "a". All five bytes must come back, including the two that are not valid UTF-8.
    const std::string binary("a\0b\xff\xfe", 5);
    ASSERT_TRUE(store->write(service, "access", binary));
    ASSERT_TRUE(store->write(service, "default", "meta"));
    EXPECT_EQ(store->read(service, "access").value(), binary);
    ASSERT_TRUE(store->write(service, "access", "second"));
    EXPECT_EQ(store->read(service, "access").value(), "second");
    EXPECT_EQ(store->read(service, "default").value(), "meta");  // entries are told apart by name
    EXPECT_EQ(store->read("other-service", "access").value(), std::nullopt);
    ASSERT_TRUE(store->remove(service, "access"));
    ASSERT_TRUE(store->remove(service, "access"));  // already gone: still success
    EXPECT_EQ(store->read(service, "access").value(), std::nullopt);
    EXPECT_EQ(store->read(service, "default").value(), "meta");
    // The limit is inclusive: exactly max_credential_bytes is stored and read back whole, and one
    // byte more is refused.
    const std::string limit(platform::max_credential_bytes, 'x');
    ASSERT_TRUE(store->write(service, "big", limit));
    EXPECT_EQ(store->read(service, "big").value(), limit);
    EXPECT_FALSE(store->write(service, "big", limit + "x"));
}

TEST(SecretService, TokensSurviveANewStoreInstance) {
    const garmin::Tokens tokens{"access-token", "refresh-token", "GARMIN_CONNECT_MOBILE_ANDROID_DI_2025Q2",
                                core::Timestamp{sys_days{year{2026} / 1 / 2} + hours{3} + microseconds{5}},
                                core::Timestamp{sys_days{year{2026} / 4 / 1}}};
    {
        // This store is destroyed before the next one loads, so the tokens can only come from the
        // keyring and not from memory.
        garmin::KeychainTokenStore store(platform::system_credential_store());
        ASSERT_TRUE(store.save(tokens));
    }
    garmin::KeychainTokenStore store(platform::system_credential_store());
    EXPECT_EQ(store.load().value(), tokens);
    ASSERT_TRUE(store.clear());
    // Another new instance is asked, so the empty result does not depend on what the cleared store
    // remembers.
    EXPECT_EQ(garmin::KeychainTokenStore(platform::system_credential_store()).load().value(), std::nullopt);
    EXPECT_EQ(platform::system_credential_store()->read(garmin::credential_service, "default").value(), std::nullopt);
}

TEST(NoSecretService, IsAKeychainErrorWithTheLibraryText) {
    garmin::KeychainTokenStore store(platform::system_credential_store());
    // An unreachable service must be an error. An empty result would look the same as having no
    // tokens saved.
    const auto loaded = store.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), core::AppError::Kind::Keychain);
    EXPECT_FALSE(loaded.error().text().empty());
    // Saving fails in the same way and is not silently dropped.
    EXPECT_FALSE(store.save({"a", "r", "c", core::Timestamp{}, std::nullopt}));
}

}  // namespace
}  // namespace kestova
