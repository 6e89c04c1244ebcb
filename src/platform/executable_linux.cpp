/*
 * Finds the program's own file through /proc and swaps the process image with execv.
 */
#include "platform/executable.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kestova::platform {

std::expected<std::filesystem::path, std::string> current_executable() {
    std::error_code code;
    auto path = std::filesystem::canonical("/proc/self/exe", code);
    if (code) return std::unexpected(code.message());
    return path;
}

std::string replace_process(const std::filesystem::path& program) {
    const std::string path = program.string();
    // execv wants non-const pointers but does not change the strings; the null ends the list.
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    // Reached only when execv failed, so errno is its error.
    return std::error_code(errno, std::generic_category()).message();
}

}  // namespace kestova::platform
