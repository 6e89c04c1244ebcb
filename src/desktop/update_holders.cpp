#include "desktop/update_holders.hpp"

#include <fmt/format.h>

#include "platform/process.hpp"
#include "platform/process_list.hpp"

namespace kestova::desktop {

using core::AppError;
using core::fail;

core::Result<bool> find_update_holders() {
    const auto own = platform::current_executable();
    if (!own)
        return fail(AppError::update(fmt::format("could not read the app's own path: {}", own.error().message())));
    return find_update_holders_of(*own, platform::current_process_id());
}

core::Result<bool> find_update_holders_of(const std::filesystem::path& executable, int own_pid) {
    const auto own = platform::file_identity(executable);
    if (!own)
        return fail(AppError::update(fmt::format("could not read the app's own path: {}", own.error().message())));
    const auto processes = platform::list_processes();
    if (!processes) {
        return fail(
            AppError::update(fmt::format("could not list the running processes: {}", processes.error().message())));
    }
    for (const auto& process : *processes) {
        if (process.pid != own_pid && process.executable == *own) return true;
    }
    return false;
}

}  // namespace kestova::desktop
