#pragma once
// Test helpers for releases: minisign keys and signatures made by the real `minisign` tool, a
// certificate made by `openssl`, and .tar.gz archives with any members (libarchive), including
// the malformed ones an install must refuse.

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/child_process.hpp"

namespace kestova::testing {

// Runs a program to its end; its standard output, or an exception when it fails.
inline std::string run_tool(const std::vector<std::string>& args) {
    fakes::ChildProcess child(args);
    child.close_input();
    std::string output = child.rest_of_output();
    std::string errors;
    while (auto line = child.next_error_line())
        errors += *line + "\n";
    if (const int status = child.wait(); status != 0) {
        throw std::runtime_error(args[0] + " failed (" + std::to_string(status) + "): " + errors);
    }
    return output;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A minisign key pair without a password, in `folder`.
struct MinisignKeys {
    std::filesystem::path public_file;
    std::filesystem::path secret_file;

    MinisignKeys(const std::filesystem::path& folder, const std::string& name)
        : public_file(folder / (name + ".pub")), secret_file(folder / (name + ".key")) {
        run_tool({MINISIGN_PATH, "-G", "-W", "-p", public_file.string(), "-s", secret_file.string()});
    }
    std::string public_text() const { return read_file(public_file); }
    // The "RW..." line.
    std::string key_line() const {
        const std::string text = public_text();
        const auto start = text.find('\n') + 1;
        return text.substr(start, text.find('\n', start) - start);
    }

    // The signature file's text for `bytes`, as `minisign -S` writes it (-l: legacy format).
    std::string sign(const std::filesystem::path& folder, std::string_view bytes, bool legacy = false,
                     const std::string& trusted_comment = "kestova test release") const {
        const auto file = folder / "signed.bin";
        const auto signature = folder / "signed.bin.minisig";
        write_file(file, bytes);
        std::filesystem::remove(signature);
        std::vector<std::string> args{MINISIGN_PATH, "-S",           "-s", secret_file.string(),
                                      "-m",          file.string(),  "-x", signature.string(),
                                      "-t",          trusted_comment};
        if (legacy) args.push_back("-l");
        run_tool(args);
        return read_file(signature);
    }
};

// A self-signed certificate for 127.0.0.1 and its key, in `folder`.
struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;

    explicit TestCertificate(const std::filesystem::path& folder)
        : certificate(folder / "server.crt"), key(folder / "server.key") {
        run_tool({OPENSSL_PATH, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key.string(), "-out", certificate.string(), "-days", "1", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1"});
    }
};

struct ArchiveMember {
    std::string name;
    std::string contents{};
    enum class Type { File, Symlink, Hardlink, Folder } type = Type::File;
    std::string link_target{};  // Symlink, Hardlink
};

// A gzip-compressed tar archive of `members`, in this order.
inline std::string make_tar_gz(const std::vector<ArchiveMember>& members) {
    // Room for every member uncompressed, with their headers: a buffer that is too small would
    // cut the archive short without a word.
    std::size_t room = 1024 * 1024;
    for (const auto& member : members)
        room += member.contents.size() + 4096;
    std::vector<char> buffer(room);
    std::size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("archive_write_open_memory");
    }
    for (const auto& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        archive_entry_set_perm(entry, 0755);
        switch (member.type) {
            case ArchiveMember::Type::File:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(member.contents.size()));
                break;
            case ArchiveMember::Type::Symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, member.link_target.c_str());
                break;
            case ArchiveMember::Type::Hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, member.link_target.c_str());
                break;
            case ArchiveMember::Type::Folder:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer));
        if (member.type == ArchiveMember::Type::File &&
            archive_write_data(writer, member.contents.data(), member.contents.size()) !=
                static_cast<la_ssize_t>(member.contents.size())) {
            throw std::runtime_error(archive_error_string(writer));
        }
        archive_entry_free(entry);
    }
    if (archive_write_close(writer) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer));
    archive_write_free(writer);
    return {buffer.data(), used};
}

// Base64 (standard alphabet) of `bytes`, as minisign writes its lines.
inline std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

inline std::vector<unsigned char> unbase64(const std::string& text) {
    std::vector<unsigned char> out(text.size());
    std::size_t length = 0;
    sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}

}  // namespace kestova::testing
