#pragma once
// The release archive (.tar.gz) of one version holds exactly two regular files at its top:
// `kestova`, the executable, and `kestova-desktop-<version>.so`, its desktop module. Anything
// else in it (another member, a folder, a link, a device, a path with a folder part or "..")
// makes the whole archive invalid. Reading writes nothing.

#include <string>
#include <string_view>

#include "core/app_error.hpp"

namespace kestova::desktop::update {

struct ReleaseFiles {
    std::string executable;  // the bytes of `kestova`
    std::string module;      // the bytes of the versioned module
};

// The two files of the archive of `version`; AppError::Update when the archive is anything else.
// `max_unpacked_bytes` bounds what both files may hold together.
core::Result<ReleaseFiles> read_release_archive(std::string_view archive, std::string_view version,
                                                std::size_t max_unpacked_bytes);

}  // namespace kestova::desktop::update
