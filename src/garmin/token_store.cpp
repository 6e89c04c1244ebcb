#include "garmin/token_store.hpp"

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/logging.hpp"
#include "core/try.hpp"
#include "core/utf8.hpp"
#include "platform/credential_store.hpp"

namespace kestova::garmin {
namespace {

using core::Json;

std::optional<std::string> required_text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

// A missing key, a value that is not a string and a text that does not parse all come back as
// none, so callers need a single test.
std::optional<core::Timestamp> required_time(const Json& object, const char* key) {
    const auto text = required_text(object, key);
    return text ? core::parse_rfc3339(*text) : std::nullopt;
}

// An entry of exactly the limit passes. The error names the entry and its size, not its content.
Result<void> size_check(std::string_view entry, std::size_t bytes) {
    if (bytes > platform::max_credential_bytes) {
        return core::fail(AppError::keychain(fmt::format("the '{}' keychain entry is {} bytes, over the {}-byte limit",
                                                         entry, bytes, platform::max_credential_bytes)));
    }
    return {};
}

// The Meta JSON of `tokens`: {"refresh_token","client_id","expires_at","refresh_expires_at"},
// compact, in this order; none when a timestamp cannot be written (outside 0000..9999).
std::optional<std::string> encode_meta(const Tokens& tokens) {
    const auto expires = core::format_rfc3339(tokens.expires_at);
    if (!expires) {
        return std::nullopt;
    }
    // An absent refresh expiry is written as null, but one that is present and cannot be formatted
    // fails the whole encoding, so the loss does not go unnoticed.
    std::optional<std::string> refresh_expires;
    if (tokens.refresh_expires_at) {
        refresh_expires = core::format_rfc3339(*tokens.refresh_expires_at);
        if (!refresh_expires) {
            return std::nullopt;
        }
    }
    Json meta = Json::object();
    meta["refresh_token"] = tokens.refresh_token;
    meta["client_id"] = tokens.client_id;
    meta["expires_at"] = *expires;
    meta["refresh_expires_at"] = core::optional_json(refresh_expires);
    return core::to_compact_json(meta);
}

// Tokens from the stored access token and Meta JSON; none when the Meta is malformed (a missing
// or mistyped required key, a key given twice, a bad timestamp, anything after the object).
std::optional<Tokens> decode_meta(std::string access_token, std::string_view meta_json) {
    const auto parsed = core::parse_json_unique_keys(meta_json);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const Json& meta = *parsed;
    auto refresh_token = required_text(meta, "refresh_token");
    auto client_id = required_text(meta, "client_id");
    const auto expires_at = required_time(meta, "expires_at");
    if (!refresh_token || !client_id || !expires_at) {
        return std::nullopt;
    }
    std::optional<core::Timestamp> refresh_expires_at;
    // A missing key and null both mean that no refresh expiry is known. Anything else has to be a
    // valid timestamp: a number such as 5 makes the whole Meta malformed.
    if (const auto it = meta.find("refresh_expires_at"); it != meta.end() && !it->is_null()) {
        refresh_expires_at = required_time(meta, "refresh_expires_at");
        if (!refresh_expires_at) {
            return std::nullopt;
        }
    }
    return Tokens{std::move(access_token), std::move(*refresh_token), std::move(*client_id), *expires_at,
                  refresh_expires_at};
}

}  // namespace

KeychainTokenStore::KeychainTokenStore(std::shared_ptr<platform::CredentialStore> credentials)
    : credentials_(std::move(credentials)) {}

Result<std::optional<Tokens>> KeychainTokenStore::load() {
    std::scoped_lock lock(cache_mutex_);
    if (cache_) {
        return cache_;
    }
    auto access = KESTOVA_TRY(credentials_->read(credential_service, access_entry));
    const auto meta = KESTOVA_TRY(credentials_->read(credential_service, meta_entry));
    if (!access || !meta) {
        return std::optional<Tokens>{};
    }
    if (!core::is_valid_utf8(*access)) {
        return core::fail(AppError::keychain("stored access token is not valid UTF-8"));
    }
    auto tokens = decode_meta(std::move(*access), *meta);
    if (!tokens) {
        return core::fail(AppError::keychain("stored credentials are malformed"));
    }
    cache_ = *tokens;
    return tokens;
}

Result<void> KeychainTokenStore::save(const Tokens& tokens) {
    const auto meta = encode_meta(tokens);
    if (!meta) {
        return core::fail(
            AppError::keychain("could not encode credentials: a timestamp is outside the years 0000 to 9999"));
    }
    if (auto checked = size_check(access_entry, tokens.access_token.size()); !checked) {
        return checked;
    }
    if (auto checked = size_check(meta_entry, meta->size()); !checked) {
        return checked;
    }
    std::scoped_lock lock(cache_mutex_);
    if (auto written = credentials_->write(credential_service, access_entry, tokens.access_token); !written) {
        return written;
    }
    if (auto written = credentials_->write(credential_service, meta_entry, *meta); !written) {
        // Never leave a half pair behind: an access token without its Meta is useless. A removal
        // that fails too is logged; the write's failure is what the caller hears of.
        for (const std::string_view entry : {access_entry, meta_entry}) {
            if (auto removed = credentials_->remove(credential_service, entry); !removed) {
                core::logger("kestova_lib::session")
                    ->warn("token store: could not remove {} after a failed save: {}", entry,
                           removed.error().kind_name());
            }
        }
        cache_.reset();
        return written;
    }
    cache_ = tokens;
    return {};
}

Result<void> KeychainTokenStore::clear() {
    std::scoped_lock lock(cache_mutex_);
    // Dropped before the removals, so after a failed one load() reports what the credential store
    // still holds.
    cache_.reset();
    auto access = credentials_->remove(credential_service, access_entry);
    auto meta = credentials_->remove(credential_service, meta_entry);
    // Both removals have been tried by now, so a failure of the first does not keep the second
    // entry in place. If both fail, the access entry's error is the one returned.
    if (!access) {
        return access;
    }
    return meta;
}

Result<AuthStatus> token_status(TokenStore& store) {
    const auto tokens = KESTOVA_TRY(store.load());
    if (!tokens) {
        return AuthStatus{};
    }
    return AuthStatus{true, tokens->expires_at, tokens->client_id};
}

}  // namespace kestova::garmin
