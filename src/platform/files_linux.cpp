#include "platform/files.hpp"

#include <cerrno>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace kestova::platform {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

// Opens `path` with `flags`, retrying when a signal interrupts the call.
int open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    int descriptor;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

}  // namespace

NewFile::NewFile(NewFile&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        close();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

NewFile::~NewFile() { close(); }

std::error_code NewFile::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::error_code NewFile::set_permissions(std::filesystem::perms permissions) {
    const auto bits = static_cast<mode_t>(permissions & std::filesystem::perms::all);
    if (::fchmod(descriptor_, bits) != 0) return last_error();
    return {};
}

std::error_code NewFile::sync() {
    if (::fsync(descriptor_) != 0) return last_error();
    return {};
}

std::error_code NewFile::close() {
    if (descriptor_ < 0) return {};
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // The descriptor is released even when close reports an error; it must not be closed again.
    if (::close(descriptor) != 0 && errno != EINTR) return last_error();
    return {};
}

std::expected<NewFile, std::error_code> create_new_file(const std::filesystem::path& path) {
    const int descriptor = open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (descriptor < 0) return std::unexpected(last_error());
    return NewFile(descriptor);
}

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
    const int descriptor = open_retrying(path, O_RDONLY);
    if (descriptor < 0) return std::unexpected(last_error());
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            const std::error_code error = last_error();
            ::close(descriptor);
            return std::unexpected(error);
        }
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return content;
}

std::error_code sync_folder(const std::filesystem::path& folder) {
    const int descriptor = open_retrying(folder, O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return last_error();
    std::error_code error;
    if (::fsync(descriptor) != 0) error = last_error();
    ::close(descriptor);
    return error;
}

bool in_memory_file_system(const std::filesystem::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    return info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC;
}

}  // namespace kestova::platform
