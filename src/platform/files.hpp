#pragma once
// Files written beside a file that belongs to another program: created only where nothing has
// the name yet (no link followed), private (0600) until the caller gives them their final mode,
// flushed to the disk before they count. Reads that tell a missing file from other failures.
// Every failure is the system's own error code.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace kestova::platform {

// A file made by create_new_file, open for writing; the destructor closes it (ignoring errors).
class NewFile {
public:
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    std::error_code write_all(std::string_view bytes);
    // The permission bits (rwx for owner, group, others) become `permissions`' bits.
    std::error_code set_permissions(std::filesystem::perms permissions);
    // Flushes the content to the disk.
    std::error_code sync();
    std::error_code close();

private:
    friend std::expected<NewFile, std::error_code> create_new_file(const std::filesystem::path& path);
    explicit NewFile(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

// Creates `path` with mode 0600. Anything already at that name, a dangling link included, fails
// with std::errc::file_exists.
std::expected<NewFile, std::error_code> create_new_file(const std::filesystem::path& path);

// The whole content of the file at `path` (links followed). Nothing at `path` fails with
// std::errc::no_such_file_or_directory.
std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path);

// Flushes the entries of `folder` (a file renamed into it) to the disk.
std::error_code sync_folder(const std::filesystem::path& folder);

// True when the file at `path` lies in a file system held in memory (tmpfs, ramfs), which is
// gone after a reboot. False when it cannot be told.
bool in_memory_file_system(const std::filesystem::path& path);

}  // namespace kestova::platform
