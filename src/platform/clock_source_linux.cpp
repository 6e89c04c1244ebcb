/*
 * Reads the boot clock and shifts moments into local time with the C library.
 */
#include "platform/clock_source.hpp"

#include <time.h>

#include <ctime>

namespace kestova::platform {

std::chrono::nanoseconds time_since_boot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds{now.tv_sec} + std::chrono::nanoseconds{now.tv_nsec};
}

std::optional<std::chrono::local_seconds> to_local_time(std::chrono::sys_seconds moment) {
    const std::time_t time = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return std::nullopt;
    // tm_gmtoff is the offset east of UTC in force at this moment, daylight saving included: 7200
    // turns 10:00 UTC into 12:00.
    return std::chrono::local_seconds{moment.time_since_epoch() + std::chrono::seconds{local.tm_gmtoff}};
}

}  // namespace kestova::platform
