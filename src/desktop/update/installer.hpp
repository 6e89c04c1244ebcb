#pragma once
// Installs the files of a verified release beside the running executable. The module goes in
// first under its versioned name (the running executable never loads it: it loads the module of
// its own version), then the new executable under a temporary name; both are flushed to disk, and
// one rename over the executable is the moment of the switch. On any failure before that rename
// the installed program stays as it was and every file this call created is removed again.

#include <filesystem>
#include <string_view>

#include "core/app_error.hpp"
#include "desktop/update/release_archive.hpp"

namespace kestova::desktop::update {

// `executable`: the canonical path of the installed executable to replace. Errors are
// AppError::Update with the file-system error's text.
core::Result<void> install_release(const ReleaseFiles& files, const std::filesystem::path& executable,
                                   std::string_view version);

}  // namespace kestova::desktop::update
