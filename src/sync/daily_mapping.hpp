#pragma once
// Garmin's daily answers as rows of daily_summary, sleep, resting_hr and hrv. Pure functions:
// each takes the requested day ("YYYY-MM-DD") and one answer and gives a record, or none when
// the answer lacks what makes one. A row always takes the requested day, whatever day the
// answer names, and keeps the answer as compact JSON.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/hrv.hpp"
#include "db/tables/resting_hr.hpp"
#include "db/tables/sleep.hpp"

namespace kestova::sync {

using core::Json;

// A record only when the answer has a text calendarDate at its top level.
std::optional<db::DailySummaryRow> map_daily_summary(std::string_view day, const Json& answer);
// A record only when dailySleepDTO has a non-null id and a text calendarDate.
std::optional<db::SleepRow> map_sleep(std::string_view day, const Json& answer);
// A record only when hrvSummary has a text calendarDate.
std::optional<db::HrvRow> map_hrv(std::string_view day, const Json& answer);

// The array at /allMetrics/metricsMap/WELLNESS_RESTING_HEART_RATE; null when there is none.
const Json& resting_hr_elements(const Json& answer);
// The next entry of `elements` from `position` on, skipping elements without a text
// calendarDate; `position` moves past the element read. None at the end. The row's day is
// Garmin's calendarDate text as sent.
std::optional<db::RestingHrRow> next_metric_entry(const Json& elements, std::size_t& position);

}  // namespace kestova::sync
