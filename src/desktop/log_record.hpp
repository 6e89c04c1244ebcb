#pragma once
// One record of the desktop log, as it goes to standard output and to the log file alike:
// "[YYYY-MM-DD][HH:MM:SS][LEVEL][target] message" and a line feed, date and time in UTC, the level
// one of ERROR, WARN, INFO, DEBUG, TRACE (spdlog's critical is written as ERROR).

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

namespace kestova::desktop {

std::string format_log_record(std::chrono::system_clock::time_point time, spdlog::level::level_enum level,
                              std::string_view target, std::string_view message);

// format_log_record as a spdlog formatter, the target being the logger's name.
class LogRecordFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace kestova::desktop
