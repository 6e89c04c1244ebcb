#pragma once
// A shared library loaded at run time from an absolute path. Symbols are resolved at load (a
// library with an unresolved symbol fails to load rather than later) and stay local to it. A
// file cut short is refused before it is mapped. The library is unloaded when the handle goes.

#include <expected>
#include <filesystem>
#include <string>

namespace kestova::platform {

class DynamicLibrary {
public:
    // The loader's own text on failure (a missing file, not a library, a missing dependency).
    static std::expected<DynamicLibrary, std::string> open(const std::filesystem::path& path);

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary();

    // The address of an exported symbol; none when the library does not export it.
    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace kestova::platform
