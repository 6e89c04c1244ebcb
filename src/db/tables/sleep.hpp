#pragma once
// The table `sleep`: one row per day of Garmin's sleep record (start and end, the sleep stages,
// SpO2, respiration, stress, score). SleepRow is its one record: the sync fills it from the day's
// answer and writes it; the MCP tool and the desktop's card read it back, each stage duration
// with its seconds. The column `end` is a keyword and is always written in double quotes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "db/connection.hpp"
#include "db/days.hpp"

namespace kestova::db {

struct SleepRow {
    std::string day;
    std::optional<std::string> start, end;
    std::optional<std::string> total_sleep;
    std::optional<std::int64_t> total_sleep_seconds;  // read only
    std::optional<std::string> deep_sleep;
    std::optional<std::int64_t> deep_sleep_seconds;  // read only
    std::optional<std::string> light_sleep;
    std::optional<std::int64_t> light_sleep_seconds;  // read only
    std::optional<std::string> rem_sleep;
    std::optional<std::int64_t> rem_sleep_seconds;  // read only
    std::optional<std::string> awake;
    std::optional<std::int64_t> awake_seconds;  // read only
    std::optional<double> avg_spo2, avg_rr, avg_stress;
    std::optional<std::int64_t> score;
    std::optional<std::string> qualifier;
    std::string raw_json;  // written only: the day's answer
};

// Inserts the day, or replaces every column of the stored one.
Result<void> upsert_sleep(Connection& connection, const SleepRow& row);
// Every day of the range, newest first.
Result<std::vector<SleepRow>> query_sleep(Connection& connection, const DayRange& range);
Result<SleepRow> read_sleep_row(const Row& row);

// 18 keys: the columns but raw_json, each stage duration followed by its *_seconds.
void write_row(core::JsonWriter& out, const SleepRow& row);

// For the status readers: the stored nights, and the newest day that has some sleep in it.
inline constexpr std::string_view sleep_count_sql = "SELECT count(*) FROM sleep";
inline constexpr std::string_view sleep_latest_day_sql =
    "SELECT max(day) FROM sleep WHERE total_sleep IS NOT NULL AND total_sleep != '00:00:00'";

}  // namespace kestova::db
