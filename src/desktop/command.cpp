#include "desktop/command.hpp"

#include <exception>
#include <string>

namespace kestova::desktop {

core::Json reject_with_app_error(const core::AppError& error) noexcept {
    try {
        return error.to_json();
    } catch (const std::exception& failure) {
        return core::Json(std::string(failure.what()));
    }
}

CommandAnswer answer_with(core::Result<core::Json> result) {
    if (!result) return std::unexpected(reject_with_app_error(result.error()));
    return std::move(*result);
}

}  // namespace kestova::desktop
