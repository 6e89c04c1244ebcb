/*
 * Appends formatted records to one file and tracks its length in size_, so the limit is checked
 * without asking the file system for each record. When the limit would be passed, the file is
 * replaced. A null file_ means the last replacement failed.
 */
#include "desktop/log_file.hpp"

#include <cerrno>
#include <system_error>

#include <spdlog/details/log_msg.h>

namespace kestova::desktop {
namespace fs = std::filesystem;
namespace {

// Must be called right after the failing call, before anything else can change errno.
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// "e": the descriptor is not inherited by a program the process execs (restart).
std::FILE* open_for_append(const fs::path& path) { return std::fopen(path.c_str(), "abe"); }

}  // namespace

std::expected<std::shared_ptr<LogFileSink>, std::string> LogFileSink::open(fs::path path, std::uintmax_t limit) {
    // The constructor is private, so make_shared cannot reach it. From here the sink owns the
    // file, and an early return closes it through the destructor.
    std::shared_ptr<LogFileSink> sink(new LogFileSink(std::move(path), limit));
    sink->file_ = open_for_append(sink->path_);
    if (sink->file_ == nullptr) return std::unexpected(errno_text());
    std::error_code code;
    // Earlier runs may have left records in the file, so counting starts from its present length.
    sink->size_ = fs::file_size(sink->path_, code);
    if (code) return std::unexpected(code.message());
    if (sink->size_ >= limit) {
        std::string error;
        if (!sink->start_new_file(&error)) return std::unexpected(error);
    }
    return sink;
}

LogFileSink::~LogFileSink() {
    if (file_ != nullptr) std::fclose(file_);
}

// base_sink calls this with its mutex held, so write_locked takes no lock of its own.
void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    write_locked(std::string_view(formatted.data(), formatted.size()));
}

void LogFileSink::flush_() {
    if (file_ != nullptr) std::fflush(file_);
}

bool LogFileSink::start_new_file(std::string* error) {
    if (file_ != nullptr) std::fclose(file_);
    // Cleared before reopening, so that neither the destructor nor a later call closes the same
    // handle twice.
    file_ = nullptr;
    size_ = 0;
    std::error_code code;
    fs::remove(path_, code);
    file_ = open_for_append(path_);
    if (file_ == nullptr && error != nullptr) *error = errno_text();
    return file_ != nullptr;
}

void LogFileSink::write_locked(std::string_view record) {
    // A file that could not be started again last time is tried again with each record.
    if (file_ == nullptr && !start_new_file(nullptr)) return;
    // With a limit of 40,000 and 39,950 bytes written, a 50-byte record still fits, while one of
    // 51 bytes starts a new file. The size_ > 0 test lets an empty file take a record longer than
    // the limit.
    if (size_ > 0 && size_ + record.size() > limit_ && !start_new_file(nullptr)) return;
    const std::size_t written = std::fwrite(record.data(), 1, record.size(), file_);
    std::fflush(file_);
    // Adds what fwrite accepted, which can be less than the record when a write fails.
    size_ += written;
}

}  // namespace kestova::desktop
