/*
 * Creates a file that must not exist yet, writes and flushes it through a raw descriptor, and
 * unlinks it on destruction unless it was kept. The usual path is create, write, finish,
 * rename_over, then sync_folder for the folder that holds the new name. An fd_ of -1 marks a file
 * already closed or moved from, and write and finish refuse it.
 */
#include "platform/new_file.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace kestova::platform {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

IoResult<NewFile> NewFile::create(const std::filesystem::path& path, bool executable) {
    // O_EXCL makes the check and the creation one step, so of two processes racing for a name one
    // gets the file and the other an error.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
    if (fd < 0) return std::unexpected(last_error());
    return NewFile(path, fd);
}

// The source is left with fd_ -1 and keep_ true, so its destructor neither closes the descriptor
// nor unlinks the file that the new object now owns.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), keep_(std::exchange(other.keep_, true)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!keep_) ::unlink(path_.c_str());
}

IoResult<void> NewFile::write(std::string_view bytes) {
    if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // A write may take fewer bytes than offered: when 4 of 10 are taken, the next round offers
        // the remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

IoResult<void> NewFile::finish() {
    if (fd_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (::fsync(fd_) != 0) return std::unexpected(last_error());
    // fd_ is cleared before the close, so a failed close is not repeated by the destructor on a
    // number that may by then belong to another file.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return std::unexpected(last_error());
    return {};
}

IoResult<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

IoResult<void> sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    const int result = ::fsync(fd);
    // The error is captured before close, which may overwrite errno.
    const std::error_code error = result != 0 ? last_error() : std::error_code();
    ::close(fd);
    if (error) return std::unexpected(error);
    return {};
}

}  // namespace kestova::platform
