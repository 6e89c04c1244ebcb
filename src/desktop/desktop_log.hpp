#pragma once
// The desktop log: every record of every logger (core::logger targets), down to trace, goes to
// standard output and then to logs/Kestova.log in the application data folder, under the size
// rule of log_file.hpp, one line each as log_record.hpp writes it. Every record is flushed as it
// is written. A standard output that is closed or whose reader has gone loses its copy only.

#include <expected>
#include <string>
#include <string_view>

#include "desktop/app_folders.hpp"

namespace kestova::desktop {

// Creates the log folder, opens (or starts anew) the log file and adds both sinks. Called once.
// The error names the folder or file and the system's text.
std::expected<void, std::string> install_desktop_log(const AppFolders& folders);

}  // namespace kestova::desktop
