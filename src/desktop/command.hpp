#pragma once
// What an IPC command body gives back to the dispatcher: its result (a JSON value, or a text
// already written as compact JSON), or the rejection value of its invoke. A failed command rejects with the AppError
// object {"kind","message"} (reject_with_app_error); the IPC layer's own rejections (unknown name, bad arguments) are
// JSON texts. Bodies take the App and the invoke's argument object and answer nothing themselves.

#include <expected>
#include <string>
#include <variant>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "desktop/app.hpp"

namespace kestova::desktop {

// A result already written as compact JSON text (rows are written straight to text).
struct JsonText {
    std::string text;
};

using CommandResult = std::variant<core::Json, JsonText>;
using CommandAnswer = std::expected<CommandResult, core::Json>;

using CommandBody = CommandAnswer (*)(const AppHandle& app, const core::Json& args);

// The AppError's JSON object; should that fail, a JSON text of the failure.
core::Json reject_with_app_error(const core::AppError& error) noexcept;

}  // namespace kestova::desktop
