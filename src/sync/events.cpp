/*
 * Builds the JSON bodies of the progress and finished events from plain values, keeping no state,
 * so the emitters and the run's guard can call these functions from the worker thread.
 */
#include "sync/events.hpp"

#include "db/days.hpp"

namespace kestova::sync {

Json days_progress_payload(std::uint64_t done, std::uint64_t total, std::chrono::year_month_day day) {
    Json payload = Json::object();
    payload["phase"] = "days";
    payload["done"] = done;
    payload["total"] = total;
    payload["day"] = db::format_day(day);
    return payload;
}

Json activities_progress_payload(std::uint64_t done, std::optional<std::uint64_t> total) {
    Json payload = Json::object();
    payload["phase"] = "activities";
    payload["done"] = done;
    payload["total"] = core::optional_json(total);
    return payload;
}

Json finished_payload(const core::Result<void>& outcome) {
    Json payload = Json::object();
    payload["ok"] = outcome.has_value();
    if (!outcome) {
        // error() may be read only on a failed result, so a successful run's payload has "ok" and
        // no "error" key.
        payload["error"] = outcome.error().to_json();
    }
    return payload;
}

}  // namespace kestova::sync
