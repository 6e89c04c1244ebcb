#pragma once
// What the system's clocks say beyond what std::chrono reads: the time since the machine started,
// suspended time included, and the local wall-clock time of the system's time zone.

#include <chrono>
#include <optional>

namespace kestova::platform {

// Time since the machine started, counting the time it spent suspended; it never goes back.
std::chrono::nanoseconds time_since_boot();

// `moment` on the wall clock of the system's time zone; none when the zone cannot be read.
std::optional<std::chrono::local_seconds> to_local_time(std::chrono::sys_seconds moment);

}  // namespace kestova::platform
