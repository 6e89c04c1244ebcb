#include "desktop/log_record.hpp"

#include <gtest/gtest.h>

#include <ctime>

#include <spdlog/details/log_msg.h>

#include "support/temp_dir.hpp"

namespace kestova::desktop {
namespace {

using namespace std::chrono;

// 2025-01-02T03:04:05.678Z
const system_clock::time_point sample =
    sys_days{year{2025} / January / 2} + hours{3} + minutes{4} + seconds{5} + milliseconds{678};

TEST(LogRecord, HasDateTimeLevelTargetAndMessage) {
    struct Case {
        spdlog::level::level_enum level;
        const char* line;
    };
    const Case cases[] = {
        {spdlog::level::trace, "[2025-01-02][03:04:05][TRACE][kestova_lib::sync::manager] started\n"},
        {spdlog::level::debug, "[2025-01-02][03:04:05][DEBUG][kestova_lib::sync::manager] started\n"},
        {spdlog::level::info, "[2025-01-02][03:04:05][INFO][kestova_lib::sync::manager] started\n"},
        {spdlog::level::warn, "[2025-01-02][03:04:05][WARN][kestova_lib::sync::manager] started\n"},
        {spdlog::level::err, "[2025-01-02][03:04:05][ERROR][kestova_lib::sync::manager] started\n"},
        {spdlog::level::critical, "[2025-01-02][03:04:05][ERROR][kestova_lib::sync::manager] started\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_log_record(sample, c.level, "kestova_lib::sync::manager", "started"), c.line);
    }
}

TEST(LogRecord, PadsEveryFieldAndKeepsMidnight) {
    const auto early = sys_days{year{1987} / March / 4} + seconds{7};
    EXPECT_EQ(format_log_record(early, spdlog::level::info, "t", "m"), "[1987-03-04][00:00:07][INFO][t] m\n");
    const auto last = sys_days{year{2024} / December / 31} + hours{23} + minutes{59} + seconds{59} + milliseconds{999};
    EXPECT_EQ(format_log_record(last, spdlog::level::info, "t", "m"), "[2024-12-31][23:59:59][INFO][t] m\n");
}

TEST(LogRecord, IsUtcWhateverTheLocalTimeZone) {
    for (const char* zone : {"Pacific/Kiritimati", "America/Los_Angeles", "UTC"}) {
        kestova::testing::ScopedEnv tz("TZ", std::string(zone));
        ::tzset();
        EXPECT_EQ(format_log_record(sample, spdlog::level::info, "t", "m"), "[2025-01-02][03:04:05][INFO][t] m\n")
            << zone;
    }
    ::tzset();
}

TEST(LogRecord, FormatterWritesTheLoggerNameAsTarget) {
    spdlog::details::log_msg msg(spdlog::source_loc{}, "kestova_lib::session", spdlog::level::warn, "refresh failed");
    msg.time = sample;
    spdlog::memory_buf_t out;
    LogRecordFormatter().format(msg, out);
    EXPECT_EQ(std::string(out.data(), out.size()),
              "[2025-01-02][03:04:05][WARN][kestova_lib::session] refresh failed\n");
}

}  // namespace
}  // namespace kestova::desktop
