#pragma once
// Whether another process runs this program's executable file, asked before an update replaces
// it (an AI client's MCP server started as `kestova --mcp-stdio`, a second window). A process
// runs the same file when its executable is the same file as ours (device and inode), however it
// was reached; our own process is skipped, and a process whose executable the system does not
// reveal is never a match. Errors are AppError::Update.

#include <filesystem>

#include "core/app_error.hpp"

namespace kestova::desktop {

// The blocking body of the IPC command `update_holders`, for the running executable and process.
core::Result<bool> find_update_holders();

// The same scan for `executable`, skipping process `own_pid`.
core::Result<bool> find_update_holders_of(const std::filesystem::path& executable, int own_pid);

}  // namespace kestova::desktop
