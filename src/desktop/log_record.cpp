#include "desktop/log_record.hpp"

#include <fmt/format.h>

#include <spdlog/details/log_msg.h>

namespace kestova::desktop {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
            return "TRACE";
        case spdlog::level::debug:
            return "DEBUG";
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARN";
        default:
            return "ERROR";
    }
}

void append_record(spdlog::memory_buf_t& out, std::chrono::system_clock::time_point time,
                   spdlog::level::level_enum level, std::string_view target, std::string_view message) {
    using namespace std::chrono;
    // Counted from the epoch, so the local time zone never enters.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n",
                   static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                   static_cast<unsigned>(date.day()), clock.hours().count(), clock.minutes().count(),
                   clock.seconds().count(), level_name(level), target, message);
}

}  // namespace

std::string format_log_record(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                              std::string_view target, std::string_view message) {
    spdlog::memory_buf_t out;
    append_record(out, time, level, target, message);
    return std::string(out.data(), out.size());
}

void LogRecordFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    append_record(dest, msg.time, msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                  std::string_view(msg.payload.data(), msg.payload.size()));
}

std::unique_ptr<spdlog::formatter> LogRecordFormatter::clone() const { return std::make_unique<LogRecordFormatter>(); }

}  // namespace kestova::desktop
