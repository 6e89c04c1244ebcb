#pragma once
// A moment's picture of the system's processes: each process's id and, where the system reveals
// it, the identity of the file it runs. A process started or ended right after the snapshot is
// not seen; one whose executable cannot be read (another user's, a kernel thread) has none.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/process.hpp"

namespace kestova::platform {

// Which file a path leads to: two paths are the same file exactly when these are equal, whatever
// links, bind mounts or spellings lie between them.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

struct ProcessEntry {
    int pid = 0;
    std::optional<FileIdentity> executable;
};

// The identity of the file `path` leads to (links followed).
IoResult<FileIdentity> file_identity(const std::filesystem::path& path);

// Every process of the system, in the order the system lists them. Fails only when the list
// itself cannot be read.
IoResult<std::vector<ProcessEntry>> list_processes();

}  // namespace kestova::platform
