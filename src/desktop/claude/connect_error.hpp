#pragma once
// ConnectError: why Claude Desktop's configuration could not be read, changed or checked. Each
// variant has a kind text (its name) and a display text; it reaches the UI as AppError::Connect
// with that kind and that text.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "core/app_error.hpp"

namespace kestova::desktop::claude {

class ConnectError {
public:
    enum class Kind : std::uint8_t {
        ClaudeNotInstalled,
        Malformed,
        NameTaken,
        ChangedDuringWrite,
        VerifyFailed,
        Io,
        UnsuitableExe,
    };

    static ConnectError claude_not_installed() { return {Kind::ClaudeNotInstalled, {}}; }
    // `reason`: "the file is not UTF-8", "not valid JSON: …", "the top level is not a JSON
    // object" or "\"mcpServers\" is not an object".
    static ConnectError malformed(std::string reason) { return {Kind::Malformed, std::move(reason)}; }
    static ConnectError name_taken(std::string entry_name) { return {Kind::NameTaken, std::move(entry_name)}; }
    static ConnectError changed_during_write() { return {Kind::ChangedDuringWrite, {}}; }
    static ConnectError verify_failed() { return {Kind::VerifyFailed, {}}; }
    static ConnectError io(std::error_code error) { return {Kind::Io, error.message()}; }
    // `location`: the executable's path as text.
    static ConnectError unsuitable_exe(std::string location) { return {Kind::UnsuitableExe, std::move(location)}; }

    Kind kind() const { return kind_; }
    // The variant name: "Malformed", "Io", ...
    std::string_view kind_text() const;
    // The payload: the reason, the entry name, the I/O error's text or the path; else empty.
    const std::string& text() const { return text_; }
    std::string display() const;
    core::AppError to_app_error() const { return core::AppError::connect(std::string(kind_text()), display()); }

    friend bool operator==(const ConnectError&, const ConnectError&) = default;

private:
    ConnectError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

}  // namespace kestova::desktop::claude
