/*
 * Brings the daily tables up to date over a window of days that ends today. sync_daily_data checks
 * the profile, claims or verifies the owner, records the start of the attempt, runs day_loop and
 * records the end. day_loop takes the days from work_list, and for each one fetch_day collects the
 * answers and store_day writes them in one transaction. Since each day is committed on its own, a
 * run that fails or is cancelled keeps the days it has finished, and the next run skips those
 * marked final.
 */
#include "sync/daily_sync.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/logging.hpp"
#include "core/try.hpp"
#include "db/days.hpp"
#include "db/sync_state.hpp"
#include "db/tables/sync_days.hpp"
#include "sync/daily_mapping.hpp"

namespace kestova::sync {
namespace {

using core::AppError;
using core::Result;
using Date = std::chrono::year_month_day;
using std::chrono::days;
using std::chrono::sys_days;

// Goes through sys_days so that month and year ends come out right: 2024-03-01 with -1 gives
// 2024-02-29. year_month_day has no day arithmetic of its own.
Date add_days(Date date, int count) { return Date{sys_days{date} + days{count}}; }

// The resting heart rate answer of the last 28-day request, keyed by Garmin's day text.
struct RestingHrWindow {
    // Both bounds are empty until the first refill, so covers() is false for every day and the
    // first day triggers a request.
    std::optional<Date> first;
    std::optional<Date> last;
    std::map<std::string, db::RestingHrRow> entries;

    bool covers(Date day) const { return first && last && *first <= day && day <= *last; }
};

// The answers of one day, until it is stored.
struct DayAnswers {
    // An empty member means that there is nothing to store for that table. A failed request never
    // shows up here, because fetch_day returns the error instead.
    std::optional<db::DailySummaryRow> summary;
    std::optional<db::SleepRow> sleep;
    std::optional<db::RestingHrRow> resting_hr;
    std::optional<db::HrvRow> hrv;
};

// A failure to write the record is logged and not returned, so the caller still reports the error
// that ended the attempt.
void record_failed_attempt(db::Db& db, const AppError& error, const std::string& started_at) {
    if (auto recorded = db.write(
            [&](db::Connection& connection) { return db::record_attempt_refused(connection, error, started_at); });
        !recorded) {
        log_unrecorded_outcome(recorded.error());
    }
}

// Writes the owner on first use; AccountMismatch when another profile owns the data.
Result<void> check_profile_owner(db::Db& db, const std::string& profile_id, const std::string& started_at) {
    return db.write(
        [&](db::Connection& connection) { return db::claim_owner_profile(connection, profile_id, started_at); });
}

// Today back to today - 364, without the final days except today and yesterday; newest first.
Result<std::vector<Date>> work_list(db::Db& db, Date today) {
    // Minus one because today counts as a day of the window.
    const Date first = add_days(today, -(sync_window_days - 1));
    const Date yesterday = add_days(today, -1);
    std::set<sys_days> final_days;
    auto read = db.write([&](db::Connection& connection) -> Result<void> {
        auto statement = connection.prepare(db::sync_days_final_between_sql);
        if (!statement) {
            return core::fail(statement.error());
        }
        const std::vector<db::SqlValue> range = {db::format_day(first), db::format_day(today)};
        if (auto bound = statement->bind_all(range); !bound) {
            return bound;
        }
        for (;;) {
            auto has_row = statement->step();
            if (!has_row) {
                return core::fail(has_row.error());
            }
            if (!*has_row) {
                // Ends the read when the rows run out; this is the lambda's successful return.
                return {};
            }
            // A row that does not read as a day is left out.
            if (auto text = statement->row().text("day")) {
                if (auto day = db::parse_ymd(*text)) {
                    final_days.insert(sys_days{*day});
                }
            }
        }
    });
    if (!read) {
        return core::fail(read.error());
    }
    std::vector<Date> list;
    for (sys_days day = sys_days{today}; day >= sys_days{first}; day -= days{1}) {
        // Today and yesterday are fetched even if a row calls them final, as their numbers may
        // still change. An older day is fetched when it has no final row, which covers days never
        // stored and days last stored as provisional.
        if (day == sys_days{today} || day == sys_days{yesterday} || !final_days.contains(day)) {
            list.emplace_back(day);
        }
    }
    return list;
}

// The window ends at `day` because the work list runs from new to old, so one request also serves
// the older days that follow. With 28 days, a refill for 2024-03-28 covers back to 2024-03-01, and
// 2024-02-29 causes the next request. On an error the old window stays as it was.
Result<void> refill_window(SyncApi& api, RestingHrWindow& window, Date day) {
    const Date first = add_days(day, -(resting_hr_window_days - 1));
    auto answer = api.api().resting_heart_rates(api.context(), first, day);
    if (!answer) {
        return core::fail(answer.error());
    }
    // The bounds are set even when the answer is empty, so days without data count as covered and
    // are not requested again one by one.
    window.first = first;
    window.last = day;
    window.entries.clear();
    if (*answer) {
        const Json& elements = resting_hr_elements(**answer);
        std::size_t position = 0;
        while (auto entry = next_metric_entry(elements, position)) {
            // The key is copied out first because the entry is moved into the map in the same
            // call. If a day occurs twice, the later entry wins.
            std::string key = entry->day;
            window.entries.insert_or_assign(std::move(key), std::move(*entry));
        }
    }
    return {};
}

// Makes all the requests for the day before any mapping and returns at the first error, so a day
// is passed on for storing whole or not at all. A request that succeeds without an answer just
// leaves its record empty.
Result<DayAnswers> fetch_day(SyncApi& api, RestingHrWindow& window, Date day) {
    if (!window.covers(day)) {
        if (auto filled = refill_window(api, window, day); !filled) {
            return core::fail(filled.error());
        }
    }
    const std::string day_text = db::format_day(day);
    DayAnswers answers;
    // The map is keyed by the day text that was received, so an entry is found when that text
    // equals what format_day gives.
    if (const auto found = window.entries.find(day_text); found != window.entries.end()) {
        answers.resting_hr = found->second;
    }
    auto summary = api.api().daily_summary(api.context(), day);
    if (!summary) {
        return core::fail(summary.error());
    }
    auto sleep = api.api().daily_sleep(api.context(), day);
    if (!sleep) {
        return core::fail(sleep.error());
    }
    auto hrv = api.api().daily_hrv(api.context(), day);
    if (!hrv) {
        return core::fail(hrv.error());
    }
    if (*summary) {
        answers.summary = map_daily_summary(day_text, **summary);
    }
    if (*sleep) {
        answers.sleep = map_sleep(day_text, **sleep);
    }
    if (*hrv) {
        answers.hrv = map_hrv(day_text, **hrv);
    }
    return answers;
}

// Writes the record when the day has one.
template <class Record>
Result<void> upsert_record(db::Connection& connection, const std::optional<Record>& record,
                           Result<void> (*upsert)(db::Connection&, const Record&)) {
    // Without a record nothing is written or deleted, so a row stored for that day by an earlier
    // run stays.
    return record ? upsert(connection, *record) : Result<void>();
}

// The day's rows and its sync_days row, all or nothing.
Result<void> store_day(db::Db& db, SyncApi& api, Date day, Date today, const DayAnswers& answers) {
    return db.write([&](db::Connection& connection) -> Result<void> {
        const std::string fetched_at = api.now_text();
        // Final means older than yesterday: with today on 10 March, 8 March is final while 9 and
        // 10 March are provisional and will be fetched again.
        const bool is_final = sys_days{day} < sys_days{add_days(today, -1)};
        auto transaction = KESTOVA_TRY(db::Transaction::begin(connection, "BEGIN DEFERRED"));
        KESTOVA_TRY(upsert_record(connection, answers.summary, db::upsert_daily_summary));
        KESTOVA_TRY(upsert_record(connection, answers.sleep, db::upsert_sleep));
        KESTOVA_TRY(upsert_record(connection, answers.resting_hr, db::upsert_resting_hr));
        KESTOVA_TRY(upsert_record(connection, answers.hrv, db::upsert_hrv));
        // This row is written even when all four records are empty, so an old day without data
        // becomes final too and is not requested on every run. It shares the transaction with the
        // data, so a day cannot be marked as done without its rows.
        auto statement = KESTOVA_TRY(connection.prepare(db::sync_days_upsert_sql));
        const std::vector<db::SqlValue> row = {db::format_day(day), std::string(is_final ? "final" : "provisional"),
                                               fetched_at};
        KESTOVA_TRY(statement.bind_all(row));
        KESTOVA_TRY(statement.run());
        return transaction.commit();
    });
}

Result<std::uint64_t> day_loop(db::Db& db, SyncApi& api, const CancelFlag& cancel, const DaysProgressFn& on_day,
                               Date today) {
    const std::vector<Date> list = KESTOVA_TRY(work_list(db, today));
    const std::uint64_t total = list.size();
    RestingHrWindow window;
    std::uint64_t done = 0;
    for (const Date day : list) {
        // Checked between days, so a day that has begun is fetched and stored before a
        // cancellation takes effect.
        if (cancel.is_cancelled()) {
            return core::fail(AppError::cancelled());
        }
        const DayAnswers answers = KESTOVA_TRY(fetch_day(api, window, day));
        KESTOVA_TRY(store_day(db, api, day, today, answers));
        // Reported after the commit, so `done` counts stored days: it runs from 1 to `total`.
        on_day(++done, total, day);
    }
    return total;
}

}  // namespace

void log_unrecorded_outcome(const AppError& write_error) {
    core::logger("kestova_lib::sync::manager")->warn("sync: could not record the attempt: {}", write_error.message());
}

Result<std::uint64_t> sync_daily_data(db::Db& db, SyncApi& api, const CancelFlag& cancel, const DaysProgressFn& on_day,
                                      Date today) {
    // Taken before the first request, so the recorded start includes the time spent on the profile
    // check.
    const std::string started_at = api.now_text();

    auto profile = api.api().social_profile(api.context());
    // An answer without an id is turned into an error here, so both cases share the failure path
    // below and the id can be read safely after it.
    if (profile && !profile->profile_id) {
        profile = core::fail(AppError::http("profile response has no profileId"));
    }
    if (!profile) {
        record_failed_attempt(db, profile.error(), started_at);
        return core::fail(profile.error());
    }
    const std::string profile_id = std::to_string(*profile->profile_id);
    // The owner is checked before any daily data is requested, so the data of two profiles cannot
    // mix in one database.
    if (auto owned = check_profile_owner(db, profile_id, started_at); !owned) {
        return core::fail(owned.error());
    }
    if (auto written =
            db.write([&](db::Connection& connection) { return db::record_attempt_started(connection, started_at); });
        !written) {
        return core::fail(written.error());
    }

    // The result is held rather than returned at once, so that the end of the attempt is recorded
    // after a failure or a cancellation as well.
    auto result = day_loop(db, api, cancel, on_day, today);

    const std::string finished_at = api.now_text();
    const std::optional<AppError> failure = result ? std::nullopt : std::optional(result.error());
    if (auto recorded = db.write(
            [&](db::Connection& connection) { return db::record_attempt_finished(connection, failure, finished_at); });
        !recorded) {
        // If the run and the recording both fail, the run's own error is the one returned and this
        // one appears in the log alone.
        log_unrecorded_outcome(recorded.error());
        // An attempt that has no failure of its own failed to record its end.
        if (result) {
            return core::fail(recorded.error());
        }
    }
    return result;
}

}  // namespace kestova::sync
