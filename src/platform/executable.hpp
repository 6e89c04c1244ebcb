#pragma once
// The running executable: its canonical path, and replacing the process with a program.

#include <expected>
#include <filesystem>
#include <string>

namespace kestova::platform {

// The canonical path of the running executable (links resolved); the system's text on failure.
std::expected<std::filesystem::path, std::string> current_executable();

// Replaces the running process with `program`, started with only its own path as argument and
// the current environment. Returns only on failure, with the system's text.
std::string replace_process(const std::filesystem::path& program);

}  // namespace kestova::platform
