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

}  // namespace kestova::desktop
