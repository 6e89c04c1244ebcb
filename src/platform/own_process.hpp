#pragma once
// The running process: its id, and the executable file it runs from.

#include <expected>
#include <filesystem>
#include <system_error>

namespace kestova::platform {

// The process id, in decimal in the names of temporary files.
long own_process_id();

// The canonical path of the running executable (every link resolved), as the system reports it.
// Fails when the file no longer has that name (deleted or replaced since the start). Read it once
// at start-up: an update may put another file at that name later.
std::expected<std::filesystem::path, std::error_code> own_executable_path();

}  // namespace kestova::platform
