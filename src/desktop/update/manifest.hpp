#pragma once
// The release manifest at the update endpoint (latest.json):
//   {"version": "0.2.2", "notes": text or null, "pub_date": text or null,
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<minisign signature text>"}}}
// Other keys are allowed and kept in `raw`. Anything else is a malformed manifest: an
// AppError::Update saying what is wrong, never a crash.

#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "desktop/update/semver.hpp"

namespace kestova::desktop::update {

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // of this platform's archive
    std::string signature;  // its minisign signature file's text
    core::Json raw;         // the manifest as received
};

// The release the manifest offers for `platform` when it is newer than `running`; none when it
// is not. A newer release without an entry for `platform` is an error.
core::Result<std::optional<Release>> read_manifest(std::string_view body, const SemVer& running,
                                                   std::string_view platform);

}  // namespace kestova::desktop::update
