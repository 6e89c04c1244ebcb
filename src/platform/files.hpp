#pragma once
// Files that must reach the disk whole before anything points at them, and reads that tell a
// missing file from other failures. A NewFile is created only where nothing has its name yet (no
// link followed), written, flushed to the disk and closed, and removed again unless it is kept;
// rename_over then switches it into place in one step, so no half-written file ever stands under
// the final name. Every failure is the system's own error code.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace kestova::platform {

class NewFile {
public:
    // Creates `path` with `mode` (within the process's umask): private to the owner unless
    // asked otherwise. Anything already at that name, a dangling link included, fails with
    // std::errc::file_exists.
    static IoResult<NewFile> create(const std::filesystem::path& path,
                                    std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Closes the file and removes it unless keep() was called.
    ~NewFile();

    IoResult<void> write(std::string_view bytes);
    // The permission bits become exactly `permissions`' bits (the umask does not apply).
    IoResult<void> set_permissions(std::filesystem::perms permissions);
    // Flushes the content to the disk and closes the file.
    IoResult<void> finish();
    // The file stays when this object goes.
    void keep() { keep_ = true; }
    const std::filesystem::path& path() const { return path_; }

private:
    NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    bool keep_ = false;
};

// The whole content of the file at `path` (links followed). Nothing at `path` fails with
// std::errc::no_such_file_or_directory.
IoResult<std::string> read_file(const std::filesystem::path& path);

// Renames `from` over `to` in one step: `to` names the old file or the new one, never neither.
IoResult<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to the disk, so a rename inside it survives a power cut.
IoResult<void> sync_folder(const std::filesystem::path& folder);

// True when the file at `path` lies in a file system held in memory (tmpfs, ramfs), which is
// gone after a reboot. False when it cannot be told.
bool in_memory_file_system(const std::filesystem::path& path);

}  // namespace kestova::platform
