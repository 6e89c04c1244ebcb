// The entry switch: `kestova --mcp-stdio` serves garmin.db over MCP; any other command line starts
// the desktop application. Only the first argument is looked at, and only compared.
//
// The desktop half lives in a module beside the executable (kestova-desktop-<version>.so), loaded
// only in desktop mode, so that the MCP mode never pays for GTK, WebKit, libcurl and the rest.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "desktop/module_entry.hpp"
#include "kestova/version.hpp"
#include "mcp/stdio.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/process.hpp"

namespace {

// Every failure to hand over is one line on standard error and exit status 2.
int refuse(const std::string& line) {
    std::fprintf(stderr, "kestova: %s\n", line.c_str());
    return 2;
}

int run_desktop() {
    const auto executable = kestova::platform::current_executable();
    if (!executable) return refuse("cannot find the running executable: " + executable.error().message());
    const auto path = executable->parent_path() / kestova::desktop::module_file_name(kestova::version);
    const std::string shown = path.string();

    std::error_code code;
    if (!std::filesystem::exists(path, code)) return refuse("the desktop module " + shown + " is missing");
    auto library = kestova::platform::DynamicLibrary::open(path);
    if (!library) return refuse("the desktop module " + shown + " cannot be loaded: " + library.error());
    using Entry = const KestovaDesktopModule* (*)();
    auto* entry = reinterpret_cast<Entry>(library->symbol(kestova_desktop_module_symbol));
    if (entry == nullptr) return refuse("the desktop module " + shown + " has no entry point");
    const KestovaDesktopModule* module = entry();
    if (module == nullptr || module->abi != kestova_desktop_abi || module->version == nullptr ||
        module->run == nullptr) {
        return refuse("the desktop module " + shown + " does not fit this executable");
    }
    if (std::strcmp(module->version, kestova::version) != 0) {
        return refuse("the desktop module " + shown + " is version " + module->version + ", this executable is " +
                      kestova::version);
    }
    // The module keeps running until the process ends; it is never unloaded.
    return module->run(executable->c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // argc may be 0 (a launcher can pass an empty argv): then there is no first argument.
    if (argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kestova::mcp::mcp_stdio_argument) {
        return kestova::mcp::run_mcp_stdio();
    }
    return run_desktop();
}
