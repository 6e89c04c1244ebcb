#include "desktop/claude/connect_error.hpp"

namespace kestova::desktop::claude {

std::string_view ConnectError::kind_text() const {
    switch (kind_) {
        case Kind::ClaudeNotInstalled:
            return "ClaudeNotInstalled";
        case Kind::Malformed:
            return "Malformed";
        case Kind::NameTaken:
            return "NameTaken";
        case Kind::ChangedDuringWrite:
            return "ChangedDuringWrite";
        case Kind::VerifyFailed:
            return "VerifyFailed";
        case Kind::Io:
            return "Io";
        case Kind::UnsuitableExe:
            return "UnsuitableExe";
    }
    return "Io";
}

std::string ConnectError::display() const {
    switch (kind_) {
        case Kind::ClaudeNotInstalled:
            return "Claude Desktop is not installed (its config folder does not exist)";
        case Kind::Malformed:
            return "The Claude Desktop config is not usable: " + text_;
        case Kind::NameTaken:
            return "An entry named \"" + text_ + "\" already exists and is not Kestova's";
        case Kind::ChangedDuringWrite:
            return "The config changed while it was being written; nothing was overwritten";
        case Kind::VerifyFailed:
            return "The config was written but does not read back as connected";
        case Kind::Io:
            return text_;
        case Kind::UnsuitableExe:
            return "The app is running from " + text_ +
                   ". Move it to the Applications folder and open it from there, then connect again";
    }
    return text_;
}

}  // namespace kestova::desktop::claude
