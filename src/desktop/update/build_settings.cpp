#include "desktop/update/build_settings.hpp"

// Generated at configure time from the CMake cache; only this file reads it.
#include "kestova/update_settings.hpp"

namespace kestova::desktop::update {

UpdaterConfig built_in_updater_config(std::filesystem::path executable) {
    UpdaterConfig config = default_updater_config();
    config.endpoint = built_in::endpoint;
    config.public_key = built_in::public_key;
    config.executable = std::move(executable);
    // Set only in a test build whose endpoint is plain http on this machine.
    config.manifest_http.allow_loopback_http = built_in::loopback_http;
    config.download_http.allow_loopback_http = built_in::loopback_http;
    return config;
}

}  // namespace kestova::desktop::update
