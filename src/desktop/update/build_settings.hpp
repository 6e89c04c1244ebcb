#pragma once
// The update settings this build was configured with (the CMake cache values
// KESTOVA_UPDATE_ENDPOINT and KESTOVA_UPDATE_PUBKEY, checked at configure time). Nothing at run
// time changes them. A build without an endpoint has updates switched off: its check fails with
// "updates are not configured in this build".

#include <filesystem>

#include "desktop/update/updater.hpp"

namespace kestova::desktop::update {

// The configuration of the app's Updater: default_updater_config() with the built-in endpoint
// and key, replacing `executable` (the canonical path captured at start-up).
UpdaterConfig built_in_updater_config(std::filesystem::path executable);

}  // namespace kestova::desktop::update
