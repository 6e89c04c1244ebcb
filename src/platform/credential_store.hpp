#pragma once
// Generic credentials: (service, entry name) -> secret bytes, at most 2,560 bytes each.
// On Linux the Secret Service (through libsecret) holds them; there is never a plain-file
// fallback. Every failure is AppError::Keychain with the store's own error text; a missing entry
// is not a failure.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace kestova::platform {

using core::AppError;
using core::Result;

// The Windows Credential Manager's limit for a credential blob, kept on every platform.
inline constexpr std::size_t max_credential_bytes = 2560;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The entry's bytes, or none when there is no such entry.
    virtual Result<std::optional<std::string>> read(std::string_view service, std::string_view entry) = 0;
    // Creates or overwrites the entry.
    virtual Result<void> write(std::string_view service, std::string_view entry, std::string_view secret) = 0;
    // Deletes the entry; a missing entry counts as success.
    virtual Result<void> remove(std::string_view service, std::string_view entry) = 0;
};

// The user's system credential store (Secret Service on Linux). Building it talks to nothing:
// the first operation connects, and no Secret Service running is a Keychain error then.
std::shared_ptr<CredentialStore> system_credential_store();

}  // namespace kestova::platform
