#include "platform/dynamic_library.hpp"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

namespace kestova::platform {
namespace {

// The dynamic loader maps a file's segments without comparing them with its size, so a cut-off
// library would fault when its missing pages are touched. What it maps must lie inside the file.
std::expected<void, std::string> check_elf_extent(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};  // dlopen reports what is wrong with it
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
        return {};  // not a 64-bit ELF file: dlopen refuses it with its own text
    }
    const auto truncated = std::unexpected(std::string("the file is cut short: parts it needs lie past its end"));
    if (header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phoff + std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr) > size) {
        return truncated;
    }
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    in.seekg(static_cast<std::streamoff>(header.e_phoff));
    if (!in.read(reinterpret_cast<char*>(segments.data()),
                 static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr)))) {
        return truncated;
    }
    for (const auto& segment : segments) {
        if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) return truncated;
    }
    return {};
}

}  // namespace

std::expected<DynamicLibrary, std::string> DynamicLibrary::open(const std::filesystem::path& path) {
    if (auto whole = check_elf_extent(path); !whole) return std::unexpected(path.string() + ": " + whole.error());
    // RTLD_LOCAL: the module's symbols never resolve anyone else's.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = ::dlerror();
        return std::unexpected(std::string(text != nullptr ? text : "the library could not be loaded"));
    }
    return DynamicLibrary(handle);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

DynamicLibrary::~DynamicLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const {
    ::dlerror();
    return ::dlsym(handle_, name);
}

}  // namespace kestova::platform
