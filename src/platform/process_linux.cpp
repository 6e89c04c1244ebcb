#include "platform/process.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>

namespace kestova::platform {

int current_process_id() { return static_cast<int>(::getpid()); }

IoResult<std::filesystem::path> current_executable() {
    std::error_code error;
    // The kernel's name of the file; " (deleted)" is appended once it is gone, which canonical()
    // then fails to find.
    const auto reported = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error);
    auto path = std::filesystem::canonical(reported, error);
    if (error) return std::unexpected(error);
    return path;
}

std::error_code exec_self(const std::filesystem::path& executable) {
    const std::string file = executable.string();
    char* const argv[] = {const_cast<char*>(file.c_str()), nullptr};
    ::execv(file.c_str(), argv);
    return {errno, std::generic_category()};
}

void keep_freed_memory(std::size_t mapped_from_bytes, std::size_t kept_free_bytes) {
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(mapped_from_bytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kept_free_bytes));
}

}  // namespace kestova::platform
