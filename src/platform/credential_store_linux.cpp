// The Secret Service (gnome-keyring, KWallet, ...) through libsecret. An entry is one item of the
// default collection with the attributes service and entry name, labelled "<entry>.<service>" as
// the Windows target name would be.

#include "platform/credential_store.hpp"

#include <libsecret/secret.h>

#include <fmt/format.h>

namespace kestova::platform {
namespace {

// Built once, on the first call, and shared by every operation. libsecret matches items by the
// schema's name as well as their attributes, so changing the name or an attribute key would leave
// entries already stored unfound. The entry name goes under "account", and the null name ends the
// attribute list.
const SecretSchema* schema() {
    static const SecretSchema value = {
        "app.morvane.desktop.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &value;
}

// Owns a GError and turns it into the store's error.
struct ErrorSlot {
    // The libsecret calls fill this through its address; the destructor frees it on every return
    // path.
    GError* error = nullptr;
    ~ErrorSlot() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
    AppError to_app_error(std::string_view fallback) const {
        // Copies the message, so the AppError outlives the GError. The fallback serves when a call
        // fails without giving a text.
        return AppError::keychain(error != nullptr && error->message != nullptr ? std::string(error->message)
                                                                                : std::string(fallback));
    }
};

class SecretServiceStore final : public CredentialStore {
public:
    Result<std::optional<std::string>> read(std::string_view service, std::string_view entry) override {
        // A string_view need not end in a null character, which the C calls require, so both names
        // are copied first.
        const std::string s(service), e(entry);
        ErrorSlot slot;
        SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &slot.error, "service", s.c_str(),
                                                                "account", e.c_str(), nullptr);
        // Must come before the null check: a null value comes back both for a failure and for a
        // missing entry, and only the error tells them apart.
        if (slot.error != nullptr) {
            return core::fail(slot.to_app_error("could not read the credential"));
        }
        if (value == nullptr) {
            return std::optional<std::string>{};
        }
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        // Copied by length, so null bytes inside the secret survive, and before the unref, because
        // the bytes belong to value.
        std::string secret(bytes, length);
        secret_value_unref(value);
        return secret;
    }

    Result<void> write(std::string_view service, std::string_view entry, std::string_view secret) override {
        // Checked before the store is contacted: 2,560 bytes pass, 2,561 are refused.
        if (secret.size() > max_credential_bytes) {
            return core::fail(AppError::keychain(
                fmt::format("the secret is {} bytes, over the {}-byte limit", secret.size(), max_credential_bytes)));
        }
        const std::string s(service), e(entry);
        const std::string label = e + "." + s;
        // secret_value_new takes its own copy of the bytes. The reference held here is released
        // right after the store call, whether that worked or not.
        SecretValue* value =
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "application/octet-stream");
        ErrorSlot slot;
        const gboolean stored =
            secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr,
                                              &slot.error, "service", s.c_str(), "account", e.c_str(), nullptr);
        secret_value_unref(value);
        // Either sign counts as failure, so a refusal without a GError is still reported, with the
        // fallback text.
        if (!stored || slot.error != nullptr) {
            return core::fail(slot.to_app_error("could not write the credential"));
        }
        return {};
    }

    Result<void> remove(std::string_view service, std::string_view entry) override {
        const std::string s(service), e(entry);
        ErrorSlot slot;
        // FALSE without an error means there was nothing to delete.
        secret_password_clear_sync(schema(), nullptr, &slot.error, "service", s.c_str(), "account", e.c_str(), nullptr);
        if (slot.error != nullptr) {
            return core::fail(slot.to_app_error("could not delete the credential"));
        }
        return {};
    }
};

}  // namespace

// The object holds no connection or other state, so separate instances work on the same entries.
std::shared_ptr<CredentialStore> system_credential_store() { return std::make_shared<SecretServiceStore>(); }

}  // namespace kestova::platform
