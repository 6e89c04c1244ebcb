#pragma once
// Files that must reach the disk whole before anything points at them: a new file created only
// when no file of that name exists, written, flushed to disk and closed; removed again unless it
// is kept. Together with rename_over (one atomic switch) this installs files without a moment in
// which a half-written one stands under the final name.

#include <filesystem>
#include <string_view>

#include "platform/process.hpp"

namespace kestova::platform {

class NewFile {
public:
    // Creates `path`; fails when anything of that name exists (links are not followed).
    // `executable` gives the file execute permission (within the process's umask).
    static IoResult<NewFile> create(const std::filesystem::path& path, bool executable);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Removes the file unless keep() was called.
    ~NewFile();

    IoResult<void> write(std::string_view bytes);
    // Flushes the contents to the disk and closes the file.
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

// Renames `from` over `to` in one step: `to` names the old file or the new one, never neither.
IoResult<void> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries to the disk, so a rename inside it survives a power cut.
IoResult<void> sync_folder(const std::filesystem::path& folder);

}  // namespace kestova::platform
