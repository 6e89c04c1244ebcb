#pragma once
// What an IPC command body gives back to the dispatcher: its result JSON, or the rejection value
// of its invoke. A failed command rejects with the AppError object {"kind","message"}
// (reject_with_app_error); the IPC layer's own rejections (unknown name, bad arguments) are JSON
// texts. Bodies take the App and the invoke's argument object and answer nothing themselves.

#include <expected>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "desktop/app.hpp"

namespace kestova::desktop {

using CommandAnswer = std::expected<core::Json, core::Json>;

using CommandBody = CommandAnswer (*)(const AppHandle& app, const core::Json& args);

// The AppError's JSON object; should that fail, a JSON text of the failure.
core::Json reject_with_app_error(const core::AppError& error) noexcept;

// The result as the command's answer: the value, or its error through reject_with_app_error.
CommandAnswer answer_with(core::Result<core::Json> result);

}  // namespace kestova::desktop
