#pragma once
// The log file sink: one file of at most `limit` bytes (40,000 for the desktop log), kept by
// deleting it and starting a new one, never by keeping copies.
// - At opening, a file that already holds `limit` bytes or more is deleted first.
// - Before a record is written, a file that is not empty and would pass `limit` with the record is
//   deleted and a new one started; the record goes into the new file.
// - A record is written whole into one file: an empty file takes any record, however long.
// Every record is flushed at once, so the file always shows what has been logged.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>

namespace kestova::desktop {

inline constexpr std::uintmax_t log_file_limit = 40'000;

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Opens (creating) `path` for appending; the system's text when it cannot.
    static std::expected<std::shared_ptr<LogFileSink>, std::string> open(std::filesystem::path path,
                                                                         std::uintmax_t limit = log_file_limit);
    ~LogFileSink() override;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    LogFileSink(std::filesystem::path path, std::uintmax_t limit) : path_(std::move(path)), limit_(limit) {}
    // Deletes the file and starts an empty one; false when the new one cannot be created.
    bool start_new_file(std::string* error);
    void write_locked(std::string_view record);

    std::filesystem::path path_;
    std::uintmax_t limit_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
};

}  // namespace kestova::desktop
