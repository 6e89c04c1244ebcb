#pragma once
// The one entry point of the desktop module (kestova-desktop-<version>.so), which the executable
// loads beside itself in desktop mode. Everything else in the module is hidden. The executable
// checks `abi` and `version` before it calls `run`, so it only ever runs the module built with it.

#include <cstdint>
#include <string>
#include <string_view>

extern "C" {

// The layout of KestovaDesktopModule; a change of the struct changes it.
inline constexpr std::uint32_t kestova_desktop_abi = 1;

struct KestovaDesktopModule {
    std::uint32_t abi;
    // The application version the module was built as ("0.2.1").
    const char* version;
    // The desktop start-up. `executable` is the canonical path of the running executable. Ends
    // the process itself; returns only if it could not start, with an exit status.
    int (*run)(const char* executable);
};

// The name the executable looks up.
inline constexpr const char kestova_desktop_module_symbol[] = "kestova_desktop_module";

// Exported by the module under that name.
const KestovaDesktopModule* kestova_desktop_module();
}

namespace kestova::desktop {

// The module's file name: the version in it means an executable only ever finds its own module,
// also while an update puts the next version's module beside it.
inline std::string module_file_name(std::string_view version) {
    return "kestova-desktop-" + std::string(version) + ".so";
}

}  // namespace kestova::desktop
