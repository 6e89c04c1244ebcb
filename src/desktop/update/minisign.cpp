/*
 * Decodes minisign keys and signature files and checks a file's bytes against them with libsodium.
 * Both parsers cut their text with lines_of and pass the base64 lines through decode_exact, which
 * accepts one fixed length. verify_minisign goes from the file's shape to the algorithm and key
 * id, then to the file's signature and last to the global one. It returns at the first failure, so
 * success means that both signatures hold under the same key.
 */
#include "desktop/update/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

namespace kestova::desktop::update {
namespace {

using core::AppError;
using core::fail;

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Exactly `size` bytes from standard base64, nothing else on the line.
template <std::size_t size>
std::optional<std::array<std::uint8_t, size>> decode_exact(std::string_view text) {
    std::array<std::uint8_t, size + 1> out{};  // one spare byte reveals a longer text
    std::size_t length = 0;
    const char* end = nullptr;
    // Because `end` is passed, sodium_base642bin reports where it stopped instead of failing on
    // trailing characters. The comparison with the end of the text is what rejects them.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != size) {
        return std::nullopt;
    }
    std::array<std::uint8_t, size> exact{};
    std::copy_n(out.begin(), size, exact.begin());
    return exact;
}

// The lines of a text; "\r\n" counts as "\n", one final line break is allowed.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, whose buffer must outlive them. "a\r\nb\n" gives "a" and "b",
    // but "a\n\n" gives "a" and an empty line, because only one final break is absorbed.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Without this return, blank text would make substr throw, as `first` would lie beyond its
    // end.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool sodium_ready() {
    // sodium_init returns 1 when the library is already initialised, so only a negative value is a
    // failure. The static keeps the first result for the life of the process, a failure included.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
    // minisign prints the id as a little-endian 64-bit number in hex, without leading zeros.
    std::uint64_t number = 0;
    // Starting at the last byte makes it the most significant: the id bytes 01 02 00 00 00 00 00
    // 00 give 0x0201, printed as "201".
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it)
        number = number << 8 | *it;
    return fmt::format("{:X}", number);
}

core::Result<MinisignKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(trim(text));
    if (lines.size() == 2 && lines[0].starts_with(untrusted_prefix)) lines.erase(lines.begin());
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. Any line count
    // other than one ends in the same error as bad base64.
    const auto bytes = lines.size() == 1 ? decode_exact<42>(trim(lines[0])) : std::nullopt;
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return fail(AppError::update("the update key is not a minisign public key"));
    }
    MinisignKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.public_key.begin());
    return key;
}

core::Result<void> verify_minisign(std::string_view file, std::string_view signature_file, const MinisignKey& key) {
    if (!sodium_ready()) return fail(AppError::update("the signature check could not start"));
    // Unlike the key, this text is not trimmed: an extra blank line makes a fifth line and the
    // file is refused.
    const auto lines = lines_of(signature_file);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return fail(AppError::update("the update signature is not a minisign signature"));
    }
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature, which
    // therefore starts at offset 10.
    const auto signature = decode_exact<74>(lines[1]);
    const auto global_signature = decode_exact<64>(lines[3]);
    if (!signature || !global_signature) {
        return fail(AppError::update("the update signature is not a minisign signature"));
    }
    const bool prehashed = (*signature)[0] == 'E' && (*signature)[1] == 'D';
    const bool legacy = (*signature)[0] == 'E' && (*signature)[1] == 'd';
    if (!prehashed && !legacy) return fail(AppError::update("the update signature uses an unknown algorithm"));
    std::array<std::uint8_t, 8> key_id{};
    std::copy_n(signature->begin() + 2, 8, key_id.begin());
    // Comparing the ids first lets the error name both keys, where a failed signature check could
    // only say that the contents do not match.
    if (key_id != key.key_id) {
        return fail(AppError::update(fmt::format("the update is signed with another key ({}, expected {})",
                                                 key_id_text(key_id), key_id_text(key.key_id))));
    }
    const std::uint8_t* file_signature = signature->data() + 10;

    const auto* file_bytes = reinterpret_cast<const unsigned char*>(file.data());
    int verified = -1;
    if (prehashed) {
        // The maximum output size is 64 bytes, the length of BLAKE2b-512. The length is part of
        // the hash's parameters, so a shorter output would be a different hash and not a prefix of
        // this one.
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), file_bytes, file.size(), nullptr, 0);
        verified = crypto_sign_verify_detached(file_signature, hash.data(), hash.size(), key.public_key.data());
    } else {
        verified = crypto_sign_verify_detached(file_signature, file_bytes, file.size(), key.public_key.data());
    }
    if (verified != 0) return fail(AppError::update("the update's signature does not match its contents"));

    // The global signature covers the file's signature and the trusted comment.
    const std::string_view comment = lines[2].substr(trusted_prefix.size());
    // The signed message is the 64 raw signature bytes followed directly by the comment, without
    // its prefix or line break. A trusted comment taken from another signature file therefore
    // fails here.
    std::vector<unsigned char> signed_comment(file_signature, file_signature + 64);
    signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global_signature->data(), signed_comment.data(), signed_comment.size(),
                                    key.public_key.data()) != 0) {
        return fail(AppError::update("the update signature's trusted comment does not verify"));
    }
    return {};
}

}  // namespace kestova::desktop::update
