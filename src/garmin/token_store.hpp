#pragma once
// The token store: the only place tokens are persisted. The user counts as signed in exactly when
// `load` yields tokens. KeychainTokenStore keeps a copy in memory in front of two generic
// credentials under the service "quorrel-poc": "access" (the access token) and "default" (the
// Meta JSON of the rest). One cache lock serialises every operation, credential calls included;
// the store never calls back into other modules, so it may be called under any other lock.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "garmin/tokens.hpp"

namespace kestova::platform {
class CredentialStore;
}

namespace kestova::garmin {

using core::AppError;
using core::Result;

class TokenStore {
public:
    virtual ~TokenStore() = default;
    // No tokens means signed out.
    virtual Result<std::optional<Tokens>> load() = 0;
    virtual Result<void> save(const Tokens& tokens) = 0;
    virtual Result<void> clear() = 0;
};

inline constexpr std::string_view credential_service = "quorrel-poc";
inline constexpr std::string_view access_entry = "access";
inline constexpr std::string_view meta_entry = "default";

class KeychainTokenStore final : public TokenStore {
public:
    // Reads nothing at creation; the cache starts empty.
    explicit KeychainTokenStore(std::shared_ptr<platform::CredentialStore> credentials);

    Result<std::optional<Tokens>> load() override;
    Result<void> save(const Tokens& tokens) override;
    Result<void> clear() override;

private:
    std::shared_ptr<platform::CredentialStore> credentials_;
    std::mutex cache_mutex_;
    std::optional<Tokens> cache_;
};

// Loads and reduces to the sign-in status; a load failure is returned unchanged.
Result<AuthStatus> token_status(TokenStore& store);

}  // namespace kestova::garmin
