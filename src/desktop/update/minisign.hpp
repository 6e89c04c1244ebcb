#pragma once
// Minisign signatures, as the `minisign` tool makes them, checked with libsodium (Ed25519).
// A signature file has four lines: an untrusted comment, the signature (algorithm, key id,
// 64 bytes), a trusted comment and the global signature over signature and trusted comment.
// "ED" signatures sign the BLAKE2b-512 hash of the file, legacy "Ed" ones the file itself. A
// file verifies only when the key ids match, the file's signature holds and the global one too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace kestova::desktop::update {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// The key line of a minisign public-key file (base64 of "Ed", key id and key), or the file's
// whole text (its untrusted comment line is skipped). Errors are AppError::Update.
core::Result<MinisignKey> parse_public_key(std::string_view text);

// The key id as minisign prints it: upper-case hex of its little-endian number, no leading zeros.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

// Ok when `signature_file` (the signature file's text) is a valid signature of `file` by `key`.
// Errors are AppError::Update naming what did not hold.
core::Result<void> verify_minisign(std::string_view file, std::string_view signature_file, const MinisignKey& key);

}  // namespace kestova::desktop::update
