/*
 * Unpacks a gzip-compressed tar held in memory into the two byte strings of a release, using
 * libarchive. One loop walks the headers, matches each member by its exact name to a target string
 * and appends its data in chunks, while a running total limits the memory used. Success needs the
 * end of the archive with both members seen; a failure returns an error and drops what was read.
 * The reader belongs to a unique_ptr, so the early returns free it too.
 */
#include "desktop/update/release_archive.hpp"

#include "desktop/module_entry.hpp"

#include <memory>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

namespace kestova::desktop::update {
namespace {

using core::AppError;
using core::fail;

constexpr std::string_view executable_member = "kestova";

AppError invalid(std::string_view detail) {
    return AppError::update(fmt::format("the update archive is not valid: {}", detail));
}

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

std::string error_text(archive* reader) {
    // libarchive may have no message to give, and a std::string must not be built from a null
    // pointer.
    const char* text = archive_error_string(reader);
    return text != nullptr ? text : "unreadable archive";
}

}  // namespace

core::Result<ReleaseFiles> read_release_archive(std::string_view archive_bytes, std::string_view version,
                                                std::size_t max_unpacked_bytes) {
    const std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader) return fail(invalid("out of memory"));
    // Only gzip and tar: no external decompressor, no other format's surprises.
    if (archive_read_support_filter_gzip(reader.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
        return fail(invalid(error_text(reader.get())));
    }

    // The name follows from the expected version, so the module of another version is refused as
    // an unexpected member.
    const std::string module_name = module_file_name(version);
    ReleaseFiles files;
    bool have_executable = false;
    bool have_module = false;
    std::size_t unpacked = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) break;
        // ARCHIVE_WARN is refused as well, although libarchive could read on after it.
        if (status != ARCHIVE_OK) return fail(invalid(error_text(reader.get())));

        const char* raw_name = archive_entry_pathname(entry);
        const std::string_view name = raw_name != nullptr ? raw_name : "";
        std::string* target = nullptr;
        bool* seen = nullptr;
        if (name == executable_member) {
            target = &files.executable;
            seen = &have_executable;
        } else if (name == module_name) {
            target = &files.module;
            seen = &have_module;
        } else {
            return fail(invalid(fmt::format("unexpected member {:?}", name)));
        }
        // A second copy would otherwise be appended to the bytes of the first, since both share
        // one target.
        if (*seen) return fail(invalid(fmt::format("member {} occurs twice", name)));
        // A hard link names another member's data; only a plain file stands for itself.
        if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) {
            return fail(invalid(fmt::format("member {} is not a regular file", name)));
        }
        *seen = true;

        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (got < 0) return fail(invalid(error_text(reader.get())));
            if (got == 0) break;
            // The total runs across both members and is checked before the append, so the strings
            // never hold more than the limit. With a limit of 100000, a first chunk of 65536 is
            // kept and a second full one raises the total to 131072 and fails.
            unpacked += static_cast<std::size_t>(got);
            if (unpacked > max_unpacked_bytes) return fail(invalid("its files are too large"));
            target->append(buffer, static_cast<std::size_t>(got));
        }
    }
    if (!have_executable) return fail(invalid(fmt::format("member {} is missing", executable_member)));
    if (!have_module) return fail(invalid(fmt::format("member {} is missing", module_name)));
    return files;
}

}  // namespace kestova::desktop::update
