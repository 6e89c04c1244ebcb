#pragma once
// The running process: its id, the canonical path of its executable file, replacing the process
// image with an executable (the restart after an update), and how its memory allocator behaves.
// The desktop start-up captures the path once, before anything can rename a new executable over it.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <system_error>

namespace kestova::platform {

template <class T>
using IoResult = std::expected<T, std::error_code>;

// The id of this process.
int current_process_id();

// The executable this process runs, as the system reports it, with links resolved.
IoResult<std::filesystem::path> current_executable();

// Replaces this process with a fresh run of `executable`, started with no arguments beyond its
// own path and with the same environment. Returns only when that fails.
std::error_code exec_self(const std::filesystem::path& executable);

// Tunes the allocator for large blocks that are freed and asked for again and again: blocks
// below `mapped_from_bytes` come from the heap rather than a mapping of their own, and the heap
// gives memory back to the system only once more than `kept_free_bytes` of it is free.
void keep_freed_memory(std::size_t mapped_from_bytes, std::size_t kept_free_bytes);

}  // namespace kestova::platform
