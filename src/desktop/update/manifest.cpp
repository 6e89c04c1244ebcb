/*
 * Turns the text of an update manifest into one of three outcomes: an error, no update, or a
 * Release ready to download. read_manifest checks the fields shared by all platforms first, then
 * compares versions, and looks into this platform's entry only for a newer release. The text
 * helpers return a wrong type as an AppError, which read_manifest hands on unchanged.
 */
#include "desktop/update/manifest.hpp"

#include <fmt/format.h>

namespace kestova::desktop::update {
namespace {

using core::AppError;
using core::fail;
using core::Json;

AppError malformed(std::string_view detail) {
    return AppError::update(fmt::format("the update manifest is not valid: {}", detail));
}

// A text member, or none when it is absent or null; anything else is malformed.
core::Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) return fail(malformed(fmt::format("\"{}\" is not a text", key)));
    return it->get<std::string>();
}

core::Result<std::string> required_text(const Json& object, const char* key) {
    auto text = optional_text(object, key);
    if (!text) return fail(text.error());
    // An empty string counts as missing too, so version, url and signature are never empty in a
    // Release.
    if (!*text || (*text)->empty()) return fail(malformed(fmt::format("\"{}\" is missing", key)));
    return std::move(**text);
}

}  // namespace

core::Result<std::optional<Release>> read_manifest(std::string_view body, const SemVer& running,
                                                   std::string_view platform) {
    auto parsed = core::parse_json(body);
    if (!parsed) return fail(malformed("it is not JSON"));
    Json& manifest = *parsed;
    if (!manifest.is_object()) return fail(malformed("it is not a JSON object"));

    auto version = required_text(manifest, "version");
    if (!version) return fail(version.error());
    const auto offered = parse_semver(*version);
    if (!offered) return fail(malformed(fmt::format("\"version\" {:?} is not a semantic version", *version)));
    auto notes = optional_text(manifest, "notes");
    if (!notes) return fail(notes.error());
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return fail(pub_date.error());
    const auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object()) {
        return fail(malformed("\"platforms\" is missing or not an object"));
    }
    // Equal and older versions end here, before the platform's entry is examined. With 1.4.0
    // running, a manifest for 1.4.0 without this platform gives none, while one for 1.4.1 without
    // it is an error.
    if (compare(*offered, running) != std::strong_ordering::greater) return std::nullopt;

    const auto entry = platforms->find(std::string(platform));
    if (entry == platforms->end()) {
        return fail(AppError::update(fmt::format("release {} has no build for {}", *version, platform)));
    }
    if (!entry->is_object()) return fail(malformed(fmt::format("the entry of {} is not an object", platform)));
    auto url = required_text(*entry, "url");
    if (!url) return fail(url.error());
    auto signature = required_text(*entry, "signature");
    if (!signature) return fail(signature.error());

    // The texts are copies made by optional_text, so moving the whole document into `raw` leaves
    // them intact. `entry` and `platforms` point into that document and must not be used
    // afterwards.
    return Release{std::move(*version), std::move(*notes),     std::move(*pub_date),
                   std::move(*url),     std::move(*signature), std::move(manifest)};
}

}  // namespace kestova::desktop::update
