#pragma once
// Per-user application-data folders of the platform. Nothing is created; a folder the platform
// does not have is absent.

#include <filesystem>
#include <optional>

namespace kestova::platform {

// Data that stays on this machine (Windows: FOLDERID_LocalAppData).
std::optional<std::filesystem::path> local_data_dir();
// Data that follows the user between machines (Windows: FOLDERID_RoamingAppData).
std::optional<std::filesystem::path> roaming_data_dir();
// Data the application can make again, such as the web view's caches (Windows: LocalAppData).
std::optional<std::filesystem::path> cache_dir();

}  // namespace kestova::platform
