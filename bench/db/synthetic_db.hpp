#pragma once
// A synthetic ten-year garmin.db, written the way the sync writes: through the store's upserts,
// one transaction per day and one per activity (with its laps).

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "db/days.hpp"

namespace kestova::bench {

inline constexpr int synthetic_days = 3650;
inline constexpr int synthetic_activities = 3000;
inline constexpr int laps_per_activity = 10;
// The first synthetic day; the last is synthetic_days - 1 days later.
inline constexpr db::Date first_synthetic_day{std::chrono::year(2016), std::chrono::January, std::chrono::day(1)};
db::Date last_synthetic_day();

struct GenerateStats {
    std::int64_t day_rows = 0;       // daily_summary, sleep, resting_hr, hrv and sync_days rows
    std::int64_t activity_rows = 0;  // activities and activity_laps rows
    // Time spent inside the write transactions only (building the values is not counted).
    std::chrono::nanoseconds day_time{0};
    std::chrono::nanoseconds activity_time{0};
};

// Creates `path` (which must not exist yet) and fills it.
db::Result<GenerateStats> generate_ten_year_db(const std::filesystem::path& path);

}  // namespace kestova::bench
