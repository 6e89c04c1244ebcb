/*
 * Wraps the POSIX file calls so that a new file's content reaches the disk before its final name
 * does. The steps fit together as create, write, finish, rename_over and sync_folder, with keep()
 * once the file must no longer be removed under its own path. An fd_ of -1 marks a closed file, on
 * which write, set_permissions and finish answer bad_file_descriptor.
 */
#include "platform/files.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kestova::platform {
namespace {

// Has to run straight after the failed call, before another call can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

std::unexpected<std::error_code> failure() { return std::unexpected(last_error()); }

// Opens `path` with `flags`, retrying when a signal interrupts the call.
int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        // O_CLOEXEC closes the descriptor on exec, so a program started from this process does not
        // inherit it.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::unexpected<std::error_code> closed_file() {
    return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
}

}  // namespace

IoResult<NewFile> NewFile::create(const std::filesystem::path& path, std::filesystem::perms mode) {
    const auto bits = static_cast<mode_t>(mode & std::filesystem::perms::all);
    const int fd = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, bits);
    if (fd < 0) return failure();
    return NewFile(path, fd);
}

// The moved-from object gets fd_ -1 and keep_ true, so its destructor neither closes the
// descriptor nor deletes the file that now belongs to the new object.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), keep_(std::exchange(other.keep_, true)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    // finish() does not set keep_, so a finished file is still removed unless keep() was called.
    if (!keep_) ::unlink(path_.c_str());
}

IoResult<void> NewFile::write(std::string_view bytes) {
    if (fd_ < 0) return closed_file();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure();
        }
        // The system may take fewer bytes than offered: if 4 of 10 are written, the next pass
        // offers the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

IoResult<void> NewFile::set_permissions(std::filesystem::perms permissions) {
    if (fd_ < 0) return closed_file();
    if (::fchmod(fd_, static_cast<mode_t>(permissions & std::filesystem::perms::all)) != 0) return failure();
    return {};
}

IoResult<void> NewFile::finish() {
    if (fd_ < 0) return closed_file();
    // When the flush fails the descriptor stays open, and the destructor closes it.
    if (::fsync(fd_) != 0) return failure();
    // The descriptor is released even when close reports an error; it must not be closed again.
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return failure();
    return {};
}

IoResult<std::string> read_file(const std::filesystem::path& path) {
    const int fd = open_retrying(path, O_RDONLY);
    if (fd < 0) return failure();
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which could overwrite errno.
            const auto error = last_error();
            ::close(fd);
            return std::unexpected(error);
        }
        // A count of zero is the end of the file; an empty file gives an empty string, not an
        // error.
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

IoResult<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return failure();
    return {};
}

IoResult<void> sync_folder(const std::filesystem::path& folder) {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    const int fd = open_retrying(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return failure();
    const int result = ::fsync(fd);
    // Kept across the close below, which must happen whether or not the flush worked.
    const std::error_code error = result != 0 ? last_error() : std::error_code();
    ::close(fd);
    if (error) return std::unexpected(error);
    return {};
}

bool in_memory_file_system(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

}  // namespace kestova::platform
