#include "platform/own_process.hpp"

#include <unistd.h>

namespace kestova::platform {

long own_process_id() { return static_cast<long>(::getpid()); }

std::expected<std::filesystem::path, std::error_code> own_executable_path() {
    std::error_code error;
    // The kernel's name of the file; " (deleted)" is appended once it is gone, which canonical()
    // then fails to find.
    const auto reported = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(error);
    auto canonical = std::filesystem::canonical(reported, error);
    if (error) return std::unexpected(error);
    return canonical;
}

}  // namespace kestova::platform
