#pragma once
// Row writes. Every function runs on the caller's connection inside whatever transaction the
// caller holds; none begins or ends one. The sync_state record is db/sync_state's.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/connection.hpp"

namespace kestova::db {

// The sync engine's record of one activity: one field per column of `activities`, in order.
struct ActivityRecord {
    std::string activity_id;
    std::optional<std::string> name, description, type;
    std::optional<std::int64_t> laps;
    std::optional<std::string> sport, sub_sport;
    std::optional<double> training_load, training_effect, anaerobic_training_effect;
    std::optional<std::string> start_time, stop_time, elapsed_time, moving_time;
    std::optional<double> distance;
    std::optional<std::int64_t> calories, avg_hr, max_hr;
    std::optional<double> avg_rr, max_rr;
    std::optional<std::int64_t> avg_cadence, max_cadence;
    std::optional<double> avg_speed, max_speed, ascent, descent, max_temperature, min_temperature;
    std::optional<double> start_lat, start_long, stop_lat, stop_long;
    std::optional<std::string> hrz_1_time, hrz_2_time, hrz_3_time, hrz_4_time, hrz_5_time;
    std::string raw_json;
};

// Optional values become NULL.
template <class T>
SqlValue sql_value(const std::optional<T>& value) {
    return value ? SqlValue(*value) : SqlValue();
}

// INSERT INTO table (...) VALUES (...) ON CONFLICT(first column) DO UPDATE SET every other
// column. `columns` are unquoted names in schema order, key first; one value per column.
Result<void> upsert_row(Connection& connection, std::string_view table, std::span<const std::string_view> columns,
                        std::span<const SqlValue> values);

Result<void> upsert_activity(Connection& connection, const ActivityRecord& activity);

}  // namespace kestova::db
