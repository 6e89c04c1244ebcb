// A stand-in desktop module for the loader's tests: the entry point of a module built as another
// version (FAKE_MODULE_VERSION), or, without FAKE_MODULE_VERSION, a library with no entry point.

#include "desktop/module_entry.hpp"

#ifdef FAKE_MODULE_VERSION
namespace {
int never_run(const char*) { return 99; }
constexpr KestovaDesktopModule module{kestova_desktop_abi, FAKE_MODULE_VERSION, never_run};
}  // namespace

extern "C" __attribute__((visibility("default"))) const KestovaDesktopModule* kestova_desktop_module() {
    return &module;
}
#else
extern "C" __attribute__((visibility("default"))) int something_else() { return 1; }
#endif
