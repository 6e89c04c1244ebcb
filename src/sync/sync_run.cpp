/*
 * Carries out a whole sync run and turns its outcome into the payload for the guard. run_phases
 * runs the daily phase, then the activities phase, and records the first sync once both have
 * succeeded. The activities phase first collects the entries to store page by page, then stores
 * them one at a time, and last writes the activities_synced_at marker. That marker decides how far
 * back the next run lists, so it must stay behind the last store. Errors travel up as values, and
 * cancellation is one of them.
 */
#include "sync/sync_run.hpp"

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/app_error.hpp"
#include "core/json.hpp"
#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/activity_lap.hpp"
#include "sync/activity_mapping.hpp"
#include "sync/daily_sync.hpp"
#include "sync/manager.hpp"
#include "sync/values.hpp"

namespace kestova::sync {
namespace {

using core::AppError;
using core::Json;
using core::Result;
using Date = std::chrono::year_month_day;
using std::chrono::days;
using std::chrono::sys_days;

constexpr std::uint32_t activity_page_size = 50;
// The listing stops once this many entries have been listed.
constexpr std::uint32_t activity_listing_limit = 5000;

// The number of listed (selected) entries, or the error that ended the phase.
Result<std::uint64_t> sync_activities(db::Db& db, SyncApi& api, const CancelFlag& cancel,
                                      const ActivitiesProgressFn& on_progress, Date today);
// Stores one activity-list entry; a new activity gets its laps from its splits.
Result<void> store_activity(db::Db& db, SyncApi& api, const Json& entry);

// floor keeps a time before 1970 on its own day: 1969-12-31 23:00 gives 1969-12-31, where
// truncation toward zero would give 1970-01-01.
Date date_of(LocalTime time) { return Date{std::chrono::floor<days>(time)}; }

std::optional<Date> start_date(const Json& entry) {
    const auto text = json_text(entry, "startTimeLocal");
    const auto time = text ? parse_local_time(*text) : std::nullopt;
    return time ? std::optional(date_of(*time)) : std::nullopt;
}

// Where the listing may stop: two days before the newest stored start, or the window's start
// while no activities phase has completed yet.
Result<Date> listing_cutoff(db::Db& db, Date window_start) {
    return db.write([&](db::Connection& connection) -> Result<Date> {
        auto synced = db::get_sync_state(connection, db::activities_synced_at_key);
        if (!synced) {
            return core::fail(synced.error());
        }
        // Without the marker an earlier phase may have stopped halfway, with recent activities
        // stored and older ones not. The newest stored start would then hide the gap, so the whole
        // window is listed again.
        if (!*synced) {
            return window_start;
        }
        auto newest = db::newest_activity_start(connection);
        if (!newest) {
            return core::fail(newest.error());
        }
        const auto time = *newest ? parse_local_time(**newest) : std::nullopt;
        // Reached with no stored start or one that does not parse; both fall back to the full
        // window.
        if (!time) {
            return window_start;
        }
        // With a newest start of 2025-03-10 07:30:00 the cutoff is 2025-03-08; the time of day
        // plays no part.
        return Date{sys_days{date_of(*time)} - days{2}};
    });
}

Result<void> record_phase_failure(db::Db& db, SyncApi& api, const AppError& error) {
    const std::string now = api.now_text();
    return db.write([&](db::Connection& connection) { return db::record_attempt_finished(connection, error, now); });
}

Result<void> record_first_sync(db::Db& db, SyncApi& api) {
    const std::string now = api.now_text();
    return db.write([&](db::Connection& connection) { return db::record_first_sync_completed(connection, now); });
}

Result<bool> is_known(db::Db& db, const std::string& activity_id) {
    return db.write(
        [&](db::Connection& connection) -> Result<bool> { return db::has_activity(connection, activity_id); });
}

Result<void> write_activity(db::Db& db, const db::ActivityRow& record, const std::vector<db::LapRow>* laps) {
    // The activity and its laps are committed together. If the activity were committed alone and
    // the laps then failed, the next run would find it known and would not request its laps again.
    return db.write([&](db::Connection& connection) -> Result<void> {
        auto transaction = db::Transaction::begin(connection, "BEGIN DEFERRED");
        if (!transaction) {
            return core::fail(transaction.error());
        }
        if (auto written = db::upsert_activity(connection, record); !written) {
            return written;
        }
        // A null pointer leaves the stored laps alone, while an empty vector replaces them with
        // none.
        if (laps) {
            if (auto written = db::replace_laps(connection, record.activity_id, *laps); !written) {
                return written;
            }
        }
        return transaction->commit();
    });
}

std::vector<db::LapRow> laps_of(const std::optional<Json>& splits, const Json& entry, const std::string& activity_id) {
    std::vector<db::LapRow> laps;
    // Absent splits or a body without a lapDTOs array give no laps, not an error, so the activity
    // is still stored.
    if (!splits) {
        return laps;
    }
    const Json& elements = member(*splits, "lapDTOs");
    if (!elements.is_array()) {
        return laps;
    }
    // The offset comes from the activity's list entry and is applied to every lap.
    const auto offset = local_offset(entry);
    laps.reserve(elements.size());
    for (const Json& element : elements) {
        // The size before the push is the lap's index, so laps are numbered from 0 in the order
        // received.
        db::LapRow lap = map_lap(element, static_cast<std::int64_t>(laps.size()), activity_id);
        shift_lap_to_local(lap, offset);
        laps.push_back(std::move(lap));
    }
    return laps;
}

Result<void> run_phases(const SyncServices& services, SyncApi& api, const CancelFlag& cancel,
                        const DaysProgressFn& days_progress, const ActivitiesProgressFn& activities_progress) {
    db::Db& db = *services.db;
    // Read once, so both phases work with the same day even when the run crosses midnight.
    const Date today = services.clock->local_date();
    if (auto daily = sync_daily_data(db, api, cancel, days_progress, today); !daily) {
        return core::fail(daily.error());
    }
    if (auto activities = sync_activities(db, api, cancel, activities_progress, today); !activities) {
        // A cancelled phase goes back to the caller without being recorded here as a failure.
        if (activities.error().kind() != AppError::Kind::Cancelled) {
            if (auto recorded = record_phase_failure(db, api, activities.error()); !recorded) {
                // A failure to record is only logged, so that the payload still carries the error
                // that ended the phase.
                log_unrecorded_outcome(recorded.error());
            }
        }
        return core::fail(activities.error());
    }
    return record_first_sync(db, api);
}

}  // namespace

void run_sync(const SyncServices& services, SyncGuard& guard, const CancelFlag& cancel,
              const DaysProgressFn& days_progress, const ActivitiesProgressFn& activities_progress) {
    SyncApi api(services);
    // run_phases returns its failures as values, so success, error and cancellation all pass
    // through this one finish call.
    guard.finish(finished_payload(run_phases(services, api, cancel, days_progress, activities_progress)));
}

namespace {

Result<std::uint64_t> sync_activities(db::Db& db, SyncApi& api, const CancelFlag& cancel,
                                      const ActivitiesProgressFn& on_progress, Date today) {
    // The window is 365 days including today: for 2025-03-01 it starts on 2024-03-02.
    const Date window_start{sys_days{today} - days{364}};
    auto cutoff = listing_cutoff(db, window_start);
    if (!cutoff) {
        return core::fail(cutoff.error());
    }

    std::vector<Json> selected;
    std::uint32_t page_start = 0;
    for (;;) {
        // Checked before each page request, and below before each store, so a cancel waits for at
        // most the one request or activity in hand.
        if (cancel.is_cancelled()) {
            return core::fail(AppError::cancelled());
        }
        auto page = api.api().activity_list(api.context(), page_start, activity_page_size);
        if (!page) {
            return core::fail(page.error());
        }
        // A missing body or one that is not an array counts as an empty page and ends the listing
        // without an error.
        const bool is_list = *page && (*page)->is_array();
        const std::size_t count = is_list ? (*page)->size() : 0;
        std::optional<Date> oldest;
        if (is_list) {
            for (Json& entry : **page) {
                const auto started = start_date(entry);
                // Entries from before the window count here too, though they are not selected:
                // they show that the listing has gone far enough back.
                if (started && (!oldest || sys_days{*started} < sys_days{*oldest})) {
                    oldest = started;
                }
                // An entry without a readable start time is kept, since its age cannot be judged.
                // It does not affect oldest, so it cannot end the listing.
                if (!started || sys_days{*started} >= sys_days{window_start}) {
                    selected.push_back(std::move(entry));
                }
            }
        }
        on_progress(0, std::nullopt);
        // The comparison is strict: when the oldest entry falls on the cutoff day itself, the next
        // page may hold more of that day.
        if (count == 0 || (oldest && sys_days{*oldest} < sys_days{*cutoff})) {
            break;
        }
        // page_start stays below the limit because this check comes before the addition, so the
        // subtraction cannot wrap. At page_start 4950 a page of 50 meets the remaining 50 and ends
        // the listing.
        if (count >= activity_listing_limit - page_start) {
            break;  // page_start would reach the limit
        }
        // Advances by the entries received, not by the page size, so a short page does not cause
        // entries to be skipped.
        page_start += static_cast<std::uint32_t>(count);
    }

    const std::uint64_t total = selected.size();
    on_progress(0, total);
    for (std::uint64_t i = 0; i < total; ++i) {
        if (cancel.is_cancelled()) {
            return core::fail(AppError::cancelled());
        }
        if (auto stored = store_activity(db, api, selected[i]); !stored) {
            return core::fail(stored.error());
        }
        on_progress(i + 1, total);
    }

    const std::string now = api.now_text();
    // Reached only when every selected entry is stored; an empty selection counts as a completed
    // phase too.
    if (auto written = db.write([&](db::Connection& connection) {
            return db::upsert_sync_state(connection, db::activities_synced_at_key, now, now);
        });
        !written) {
        return core::fail(written.error());
    }
    return total;
}

Result<void> store_activity(db::Db& db, SyncApi& api, const Json& entry) {
    const db::ActivityRow record = map_activity(entry);
    if (record.activity_id.empty()) {
        // One entry without an id ends the phase, but the activities stored before it stay, each
        // committed on its own.
        return core::fail(AppError::http("activity list entry has no activityId"));
    }
    auto known = is_known(db, record.activity_id);
    if (!known) {
        return core::fail(known.error());
    }
    if (*known) {
        // Its laps stay as they are: no splits request for a known activity.
        return write_activity(db, record, nullptr);
    }
    // The request comes before any write. If it fails, the activity remains unknown and a later
    // run that lists it asks for its splits again.
    auto splits = api.api().activity_splits(api.context(), record.activity_id);
    if (!splits) {
        return core::fail(splits.error());
    }
    const auto laps = laps_of(*splits, entry, record.activity_id);
    return write_activity(db, record, &laps);
}

}  // namespace
}  // namespace kestova::sync
