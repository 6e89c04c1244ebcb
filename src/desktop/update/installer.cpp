#include "desktop/update/installer.hpp"

#include <optional>
#include <random>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "platform/files.hpp"

namespace kestova::desktop::update {
namespace {

using core::AppError;
using core::fail;

AppError install_error(const std::filesystem::path& path, const std::error_code& error) {
    return AppError::update(fmt::format("could not install the update: {}: {}", path.string(), error.message()));
}

core::Result<void> write_whole(platform::NewFile& file, std::string_view bytes) {
    if (auto written = file.write(bytes); !written) return fail(install_error(file.path(), written.error()));
    if (auto finished = file.finish(); !finished) return fail(install_error(file.path(), finished.error()));
    return {};
}

// True when `path` holds exactly `bytes`.
bool holds(const std::filesystem::path& path, std::string_view bytes) {
    const auto contents = platform::read_file(path);
    return contents && *contents == bytes;
}

// rw-r--r-- for the module, rwxr-xr-x for the executable, within the umask.
constexpr auto module_mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                             std::filesystem::perms::group_read | std::filesystem::perms::others_read;
constexpr auto executable_mode = module_mode | std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                 std::filesystem::perms::others_exec;

// The module under its final name. A file already there from an install that stopped after
// writing it is used when it holds the same bytes; then it is not ours to remove.
core::Result<std::optional<platform::NewFile>> place_module(const std::filesystem::path& path, std::string_view bytes) {
    auto file = platform::NewFile::create(path, module_mode);
    if (!file) {
        if (file.error() == std::errc::file_exists && holds(path, bytes)) return std::nullopt;
        return fail(install_error(path, file.error()));
    }
    if (auto written = write_whole(*file, bytes); !written) return fail(written.error());
    return std::optional<platform::NewFile>(std::move(*file));
}

// A new file with a name of its own beside the executable.
core::Result<platform::NewFile> temporary_executable(const std::filesystem::path& folder) {
    std::random_device random;
    std::error_code last;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const auto path = folder / fmt::format(".kestova-update-{:08x}{:08x}", random(), random());
        auto file = platform::NewFile::create(path, executable_mode);
        if (file) return std::move(*file);
        last = file.error();
        if (last != std::errc::file_exists) return fail(install_error(path, last));
    }
    return fail(install_error(folder, last));
}

}  // namespace

core::Result<void> install_release(const ReleaseFiles& files, const std::filesystem::path& executable,
                                   std::string_view version) {
    const std::filesystem::path folder = executable.parent_path();
    auto module = place_module(folder / module_file_name(version), files.module);
    if (!module) return fail(module.error());

    auto staged = temporary_executable(folder);
    if (!staged) return fail(staged.error());
    if (auto written = write_whole(*staged, files.executable); !written) return fail(written.error());
    // The module's entry reaches the disk before the executable that needs it.
    if (auto synced = platform::sync_folder(folder); !synced) return fail(install_error(folder, synced.error()));

    if (auto switched = platform::rename_over(staged->path(), executable); !switched) {
        return fail(install_error(executable, switched.error()));
    }
    staged->keep();
    if (*module) (*module)->keep();
    if (auto synced = platform::sync_folder(folder); !synced) {
        // The switch is made; only its durability across a power cut is unsure.
        core::logger("kestova_lib::updater")->warn("could not flush {}: {}", folder.string(), synced.error().message());
    }
    return {};
}

}  // namespace kestova::desktop::update
