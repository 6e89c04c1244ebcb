// The entry point of the release desktop module: the start-up with Garmin's own addresses, the
// built-in update settings, and nothing a process's environment or arguments could change.

#include "desktop/endpoints.hpp"
#include "desktop/module_entry.hpp"
#include "desktop/start.hpp"
#include "desktop/update/build_settings.hpp"
#include "desktop/update/updater_service.hpp"
#include "kestova/version.hpp"

namespace {

int run_release(const char* executable) {
    kestova::desktop::run(kestova::desktop::StartOptions{
        .endpoints = kestova::desktop::production_endpoints(),
        .executable = executable,
        .updates =
            kestova::desktop::update::updater_service(kestova::desktop::update::built_in_updater_config(executable)),
        .automation = {},
    });
}

const KestovaDesktopModule module{kestova_desktop_abi, kestova::version, run_release};

}  // namespace

extern "C" __attribute__((visibility("default"))) const KestovaDesktopModule* kestova_desktop_module() {
    return &module;
}
