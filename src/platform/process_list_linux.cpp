#include "platform/process_list.hpp"

#include <charconv>
#include <string_view>

#include <sys/stat.h>

namespace kestova::platform {
namespace {

std::optional<int> pid_of(std::string_view name) {
    int pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

IoResult<FileIdentity> file_identity(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

IoResult<std::vector<ProcessEntry>> list_processes() {
    std::error_code error;
    std::filesystem::directory_iterator it("/proc", error);
    if (error) return std::unexpected(error);
    std::vector<ProcessEntry> processes;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        const auto pid = pid_of(it->path().filename().native());
        if (!pid) continue;
        // stat follows the kernel's link to the running file itself, even when that file has
        // been renamed over or deleted since; it fails for processes we may not look into.
        auto identity = file_identity(it->path() / "exe");
        processes.push_back({*pid, identity ? std::optional(*identity) : std::nullopt});
    }
    if (error) return std::unexpected(error);
    return processes;
}

}  // namespace kestova::platform
