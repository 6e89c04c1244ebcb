// Whole sync runs in this process against the fake Garmin server over loopback HTTP, in virtual
// time: a year's first sync, resyncs on the same and the next day, faults mid-run, an account
// mismatch and a sign-out that cancels a run.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "db/days.hpp"
#include "db/tables/activity.hpp"
#include "db/tables/daily_summary.hpp"
#include "db/tables/sleep.hpp"
#include "fakes/garmin_year.hpp"
#include "fakes/sync_harness.hpp"
#include "mcp/query_access.hpp"
#include "support/statement_log.hpp"

namespace kestova {
namespace {

using namespace std::chrono;
using fakes::RecordedEvent;
using Date = year_month_day;

// Runs the sync manager inside the test process and checks the three traces a run leaves: the
// recorded events, the requests the fake server saw, and the rows and state keys in the database.
// sync_to_end() succeeds once a run has started, even if that run then fails, so the outcome is
// read from the final event. Tests that loop over cases build a harness for each, so no database,
// session or fault carries over. Two tests add a second thread, one to sign out mid-run and one to
// read during the run, and join it before reading what it collected.
Date days_before(Date day, int count) { return Date{sys_days{day} - days{count}}; }

std::string compact(const core::Json& json) { return core::to_compact_json(json); }

// The inner query sorts first, so the days come out joined oldest first, as in
// "2025-03-09,2025-03-10".
constexpr std::string_view provisional_days_sql =
    "SELECT group_concat(day) FROM (SELECT day FROM sync_days WHERE status = 'provisional' ORDER BY day)";

class SyncRun : public ::testing::Test {
protected:
    void SetUp() override {
        h.sign_in();
        // The year ends on the harness clock's date, not the system's. The returned counts belong
        // to this date and are not updated when a test advances the clock.
        expected = fakes::install_year(h.server, h.today(), 60);
    }

    // The run's progress events of one phase.
    std::vector<core::Json> progress_of(std::string_view phase) const {
        std::vector<core::Json> out;
        for (const auto& event : h.events->events()) {
            if (event.name == "sync://progress" && event.payload["phase"] == phase) {
                out.push_back(event.payload);
            }
        }
        return out;
    }

    std::string finished_payload() const {
        const auto events = h.events->events();
        // The finish has to be the very last event. The marker is not JSON, so it can't equal an
        // expected payload, and the empty check comes first because back() needs an element.
        return events.empty() || events.back().name != "sync://finished" ? "<no finish>"
                                                                         : compact(events.back().payload);
    }

    // Compares row counts only, and only for the date the year was installed on: once the clock
    // passes midnight a further run adds a day and sync_days holds 366.
    void expect_complete_year() {
        EXPECT_EQ(h.count("sync_days"), 365);
        EXPECT_EQ(h.count("daily_summary"), expected.daily_summary);
        EXPECT_EQ(h.count("sleep"), expected.sleep);
        EXPECT_EQ(h.count("resting_hr"), expected.resting_hr);
        EXPECT_EQ(h.count("hrv"), expected.hrv);
        EXPECT_EQ(h.count("activities"), expected.activities);
        EXPECT_EQ(h.count("activity_laps"), expected.activity_laps);
    }

    fakes::SyncHarness h;
    fakes::YearExpectation expected;
};

TEST_F(SyncRun, FirstSyncStoresTheYear) {
    auto started = h.sync_to_end();
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    expect_complete_year();

    const Date today = h.today();
    EXPECT_EQ(h.scalar(provisional_days_sql), db::format_day(days_before(today, 1)) + "," + db::format_day(today));
    // Today counts as one of the 365 days, so the oldest is 364 days back.
    EXPECT_EQ(h.scalar("SELECT min(day) FROM sync_days"), db::format_day(days_before(today, 364)));
    for (const auto key : {db::first_sync_completed_at_key, db::last_attempt_started_at_key,
                           db::last_attempt_finished_at_key, db::last_success_at_key, db::activities_synced_at_key}) {
        EXPECT_TRUE(h.state(key)) << key;
    }
    EXPECT_EQ(h.state(db::owner_profile_id_key), std::to_string(fakes::year_profile_id));
    EXPECT_EQ(h.state(db::last_error_key), std::nullopt);

    // Events: started, the days newest first, the activity listing, the activities, finished.
    const auto events = h.events->events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().name, "sync://started");
    EXPECT_EQ(events.front().payload, nullptr);
    const auto day_events = progress_of("days");
    ASSERT_EQ(day_events.size(), 365U);
    for (std::size_t i = 0; i < day_events.size(); ++i) {
        // done counts from 1 while the age in days counts from 0: the first event is today with
        // done 1, the last is 364 days back with done 365. ASSERT ends the test at the first
        // mismatch instead of reporting hundreds.
        ASSERT_EQ(compact(day_events[i]), compact(core::Json{{"phase", "days"},
                                                             {"done", i + 1},
                                                             {"total", 365},
                                                             {"day", db::format_day(days_before(today, int(i)))}}));
    }
    const auto activity_events = progress_of("activities");
    ASSERT_EQ(activity_events.size(), 2 + 1 + 60U);  // two pages listed, the total, then each activity
    // The total stays null while pages are still being listed, because the number of activities is
    // not known until the last page is in.
    EXPECT_EQ(compact(activity_events[0]), R"({"phase":"activities","done":0,"total":null})");
    EXPECT_EQ(compact(activity_events[1]), R"({"phase":"activities","done":0,"total":null})");
    EXPECT_EQ(compact(activity_events[2]), R"({"phase":"activities","done":0,"total":60})");
    EXPECT_EQ(compact(activity_events.back()), R"({"phase":"activities","done":60,"total":60})");
    // 1 + 365 + 63 + 1 = 430, which leaves no room for an event of another kind.
    EXPECT_EQ(events.size(), 1 + 365 + activity_events.size() + 1);

    // Requests: 14 resting heart rate windows, every day once, splits for each new activity; the
    // display name travels as one encoded path segment.
    EXPECT_EQ(h.server.requests("/userstats-service/").size(), 14U);
    EXPECT_EQ(h.server.requests("/usersummary-service/").size(), 365U);
    EXPECT_EQ(h.server.requests("/activity-service/").size(), 60U);
    const auto summaries = h.server.requests("/usersummary-service/");
    // The space must arrive as %20 and the query must start right after the name, so the name ends
    // the path.
    EXPECT_NE(summaries.front().raw_target.find("/Jane%20Runner?"), std::string::npos) << summaries.front().raw_target;

    // Laps are in local time, like their activity.
    EXPECT_EQ(h.scalar("SELECT count(*) FROM activity_laps l JOIN activities a USING (activity_id) "
                       "WHERE l.lap = 0 AND l.start_time IS NOT a.start_time"),
              "0");
    // Text comparison works because the times start with the date in year-month-day order. A time
    // on the first day itself is longer than the bare date and sorts after it, so it is not
    // counted.
    EXPECT_EQ(h.scalar("SELECT count(*) FROM activities WHERE start_time < '" +
                       db::format_day(days_before(today, 364)) + "'"),
              "0");

    auto status = h.manager.status(*h.db);
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->running);
    EXPECT_EQ(status->provisional_days, 2);
    EXPECT_EQ(status->row_counts.activity_laps, expected.activity_laps);
}

TEST_F(SyncRun, ResyncsFetchOnlyWhatIsNotFinal) {
    ASSERT_TRUE(h.sync_to_end());
    const Date first_today = h.today();

    // Later the same day: today and yesterday again, one resting heart rate window, one list page.
    h.events->clear();
    // Events and requests are both emptied, so the numbers below belong to the second run alone.
    h.server.clear_requests();
    h.clock->advance(hours{7});
    // Guards the premise of this part: had the seven hours crossed midnight, a third day would be
    // open and the counts below would be wrong.
    ASSERT_EQ(h.today(), first_today);
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    const auto days_progress = progress_of("days");
    ASSERT_EQ(days_progress.size(), 2U);
    EXPECT_EQ(days_progress[1]["day"], db::format_day(days_before(first_today, 1)));
    EXPECT_EQ(h.server.requests("/userstats-service/").size(), 1U);
    EXPECT_EQ(h.server.requests("/usersummary-service/").size(), 2U);
    EXPECT_EQ(h.server.requests("/activitylist-service/").size(), 1U);
    EXPECT_EQ(h.server.requests("/activity-service/").size(), 0U);  // all known: no splits
    // Fetching two days again replaces their rows rather than adding any, so the totals stay those
    // of the first sync.
    expect_complete_year();

    // The next day: the old today and yesterday once more, yesterday's day now final.
    h.events->clear();
    h.clock->advance(hours{24});
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    const auto next_day = progress_of("days");
    // The new today, plus the two days that were provisional after the last run.
    ASSERT_EQ(next_day.size(), 3U);
    EXPECT_EQ(next_day[0]["total"], 3);
    // The window moves on by a day but the oldest stored day is kept: 365 + 1.
    EXPECT_EQ(h.count("sync_days"), 366);
    EXPECT_EQ(
        h.scalar("SELECT status FROM sync_days WHERE day = '" + db::format_day(days_before(first_today, 1)) + "'"),
        "final");
    EXPECT_EQ(h.scalar(provisional_days_sql),
              db::format_day(first_today) + "," + db::format_day(days_before(h.today(), 0)));
}

TEST_F(SyncRun, WritesRunTheirFixedStatements) {
    // The log has to exist before the run whose statements it is to collect.
    testing::StatementLog log;
    ASSERT_TRUE(h.sync_to_end());
    // Counts exact matches of the whole text, so the line breaks and indentation inside the
    // literals below matter: reformatting a statement in the code that runs it makes its count 0.
    const auto ran = [&](std::string_view sql) {
        const auto statements = log.statements();
        return std::count(statements.begin(), statements.end(), sql);
    };
    const std::string lap_insert =
        "INSERT INTO activity_laps (activity_id, lap, start_time, stop_time, elapsed_time,\n"
        "            moving_time, distance, calories, avg_hr, max_hr, avg_cadence, max_cadence,\n"
        "            avg_speed, max_speed, ascent, descent, raw_json)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)";
    // One query finds the final days for the whole range, instead of one query per day.
    EXPECT_EQ(ran("SELECT day FROM sync_days WHERE status = 'final' AND day BETWEEN ?1 AND ?2"), 1);
    EXPECT_EQ(ran("INSERT INTO sync_days (day, status, fetched_at) VALUES (?1, ?2, ?3)\n"
                  "         ON CONFLICT(day) DO UPDATE SET status = excluded.status, fetched_at = excluded.fetched_at"),
              365);
    EXPECT_EQ(ran("INSERT INTO resting_hr (\"day\", \"resting_heart_rate\", \"raw_json\") VALUES (?, ?, ?) "
                  "ON CONFLICT(\"day\") DO UPDATE SET \"resting_heart_rate\" = excluded.\"resting_heart_rate\", "
                  "\"raw_json\" = excluded.\"raw_json\""),
              expected.resting_hr);
    EXPECT_EQ(ran("SELECT 1 FROM activities WHERE activity_id = ?1"), expected.activities);
    EXPECT_EQ(ran("DELETE FROM activity_laps WHERE activity_id = ?1"), expected.activities);
    // The insert runs once per lap, while the lookup and the delete above run once per activity.
    EXPECT_EQ(ran(lap_insert), expected.activity_laps);
    EXPECT_EQ(ran("SELECT MAX(start_time) FROM activities"), 0);  // no activities phase completed yet

    // Again: the listing stops near the newest start, and known activities keep their laps.
    log.clear();
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(ran("SELECT MAX(start_time) FROM activities"), 1);
    EXPECT_EQ(ran("DELETE FROM activity_laps WHERE activity_id = ?1"), 0);
    EXPECT_EQ(ran(lap_insert), 0);
}

TEST_F(SyncRun, FaultsMidRun) {
    const struct {
        const char* name;
        // The last argument of status_of() is how many times the fault is served; -1 keeps it up
        // for as long as the run asks.
        fakes::Fault fault;
        const char* finished;
        // True only for the second 401 in a row: the first is answered with a token refresh and a
        // repeat of the request, the second ends the session.
        bool auth_expired;
    } cases[] = {
        {"429 once, then an answer", fakes::Fault::status_of(429, "/hrv-service/", 1), R"({"ok":true})", false},
        {"503 twice, then an answer", fakes::Fault::status_of(503, "/wellness-service/", 2), R"({"ok":true})", false},
        {"503 outlasting the retries", fakes::Fault::status_of(503, "/wellness-service/", -1),
         R"({"ok":false,"error":{"kind":"Garmin","message":"Garmin returned 503: Service Unavailable"}})", false},
        {"429 outlasting the retries", fakes::Fault::status_of(429, "/activitylist-service/", -1),
         R"({"ok":false,"error":{"kind":"RateLimited","message":"Garmin is rate limiting requests"}})", false},
        {"401 once: refreshed and repeated", fakes::Fault::status_of(401, "/usersummary-service/", 1), R"({"ok":true})",
         false},
        {"401 twice: the session ends", fakes::Fault::status_of(401, "/usersummary-service/", 2),
         R"({"ok":false,"error":{"kind":"NotSignedIn","message":"Not signed in"}})", true},
        {"splits 404", fakes::Fault::status_of(404, "/activity-service/", 1),
         R"({"ok":false,"error":{"kind":"Garmin","message":"Garmin returned 404: Not Found"}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness of its own per case, so a session ended by one fault can't affect the next.
        // The fixture's h is not used here.
        fakes::SyncHarness run;
        run.sign_in();
        fakes::install_year(run.server, run.today(), 60);
        run.server.add_fault(c.fault);
        // Taken before the run, so the comparison below sees only the token requests the run
        // itself makes.
        const int token_requests = run.server.token_requests();
        ASSERT_TRUE(run.sync_to_end());
        const auto events = run.events->events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(compact(events.back().payload), c.finished);
        const bool expired = std::any_of(events.begin(), events.end(),
                                         [](const RecordedEvent& e) { return e.name == "auth://expired"; });
        EXPECT_EQ(expired, c.auth_expired);
        const bool ok = std::string_view(c.finished) == R"({"ok":true})";
        // The last success is recorded when the daily phase completes, so a run that fails later,
        // among the activities, still has it. The prefix "/activity" covers both the list and the
        // splits service: with the 404 on splits this key is set, while first_sync_completed_at
        // below is not.
        EXPECT_EQ(run.state(db::last_success_at_key).has_value(), ok || c.fault.path_prefix.starts_with("/activity"))
            << "daily phase";
        EXPECT_EQ(run.state(db::first_sync_completed_at_key).has_value(), ok);
        EXPECT_EQ(run.state(db::last_error_key).has_value(), !ok);
        EXPECT_TRUE(run.state(db::last_attempt_finished_at_key));
        // Picks the single case where a 401 is recovered from, which must cost exactly one
        // refresh.
        if (c.fault.status == 401 && ok) {
            EXPECT_EQ(run.server.token_requests(), token_requests + 1);
        }
        if (!ok) {
            const auto stored = core::parse_json(*run.state(db::last_error_key)).value();
            EXPECT_EQ(compact(stored["kind"]), compact(events.back().payload["error"]["kind"]));
            // The stored error carries the time the attempt finished, so the two keys can be
            // matched to the same run.
            EXPECT_EQ(stored["at"], *run.state(db::last_attempt_finished_at_key));
        }
    }
}

TEST_F(SyncRun, MalformedDayStopsTheRunAndTheNextRunGoesOn) {
    // Days are fetched newest first, so the days aged 0 to 8 are stored before this one is
    // reached, which gives the 9 rows expected below.
    const Date bad_day = days_before(h.today(), 9);
    const std::string path = "/hrv-service/hrv/" + db::format_day(bad_day);
    // Status 200 with JSON that is cut off: the request succeeds and only parsing the body fails.
    h.server.set_raw(path, 200, "{\"hrvSummary\": {");
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(finished_payload(),
              R"({"ok":false,"error":{"kind":"Http","message":"Network error: response was malformed"}})");
    EXPECT_EQ(h.count("sync_days"), 9);   // the days before it stay stored
    EXPECT_EQ(h.count("activities"), 0);  // the activities phase did not run
    EXPECT_EQ(h.state(db::last_success_at_key), std::nullopt);
    const auto error = core::parse_json(h.state(db::last_error_key).value()).value();
    EXPECT_EQ(error["kind"], "Http");

    // An empty 204 stands for a day without data. The next run can then complete, but this day
    // gets no hrv row, which the last check subtracts if the fixture had one for age 9.
    h.server.set_raw(path, 204, "");
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    EXPECT_EQ(h.count("sync_days"), 365);
    // A successful run removes the error left by the one before it.
    EXPECT_EQ(h.state(db::last_error_key), std::nullopt);
    EXPECT_EQ(h.count("hrv"), expected.hrv - (fakes::year_has_hrv(9) ? 1 : 0));
}

TEST_F(SyncRun, AnotherAccountsDataIsLeftAlone) {
    // The second id starts with a zero. It has to count as another account too, and to come back
    // unchanged as text.
    for (const char* owner : {"12345", "081234567"}) {
        SCOPED_TRACE(owner);
        fakes::SyncHarness run;
        run.sign_in();
        fakes::install_year(run.server, run.today(), 5);
        ASSERT_TRUE(run.db->write([&](db::Connection& c) {
            return db::upsert_sync_state(c, db::owner_profile_id_key, owner, "2025-01-01T00:00:00Z");
        }));
        ASSERT_TRUE(run.sync_to_end());
        EXPECT_EQ(
            compact(run.events->events().back().payload),
            R"({"ok":false,"error":{"kind":"AccountMismatch","message":"Synced data belongs to another Garmin account"}})");
        // The owner row stays the only one: the refused run writes neither its attempt times nor
        // its error into the other account's database.
        EXPECT_EQ(run.count("sync_state"), 1);
        EXPECT_EQ(run.state(db::owner_profile_id_key), owner);
        EXPECT_EQ(run.count("sync_days"), 0);
        EXPECT_EQ(run.server.requests().size(), 2U);  // the token exchange and the profile
    }
}

TEST_F(SyncRun, SignOutCancelsTheRunAndHoldsTheManager) {
    std::jthread sign_out;
    std::atomic<bool> signed_out{false};
    std::atomic<bool> stopping{false};
    // The outer optional tells a start() that was never reached from one that returned an error.
    std::optional<core::Result<sync::SyncStatus>> start_while_held;
    std::size_t events_while_held = 0;
    h.events->on_event([&](const RecordedEvent& event) {
        // joinable() keeps this to one sign-out thread, even if a later event also has done at 5.
        if (event.name == "sync://progress" && event.payload["done"] == 5 && !sign_out.joinable()) {
            // stop() returns only after the run's last event, and the run is waiting for this
            // handler, so stop() has to be called from another thread.
            sign_out = std::jthread([&] {
                // The hold is taken before the stop and lasts to the end of this thread, so no new
                // run can slip in once the old one has ended.
                const sync::SyncHold hold = h.manager.hold();
                stopping = true;
                h.manager.stop();
                // Counted after the old run has ended, so an event sent by the start() below would
                // show up as a difference.
                events_while_held = h.events->events().size();
                start_while_held = h.manager.start(h.services());
                signed_out = true;
            });
            // Let the cancel land before the next day.
            for (int i = 0; i < 5000 && !stopping; ++i) {
                std::this_thread::sleep_for(milliseconds{1});
            }
            // stopping is set just before stop() is called, so seeing it does not yet mean the
            // cancel was made; the short sleep covers that gap.
            std::this_thread::sleep_for(milliseconds{20});
        }
    });
    ASSERT_TRUE(h.manager.start(h.services()));
    h.manager.wait();
    // start_while_held and events_while_held are not atomic; the join makes it sound to read them
    // here.
    sign_out.join();
    ASSERT_TRUE(signed_out);
    // The handler has to go before the second sync: after the join sign_out is no longer joinable,
    // so the next event with done at 5 would sign out again.
    h.events->on_event(nullptr);

    EXPECT_EQ(finished_payload(), R"({"ok":false,"error":{"kind":"Cancelled","message":"Cancelled"}})");
    const auto stored_days = h.count("sync_days");
    // The handler fired when the fifth day was reported, so at least five are stored; fewer than
    // 365 shows that the cancel cut the run short.
    EXPECT_GE(stored_days, 5);
    EXPECT_LT(stored_days, 365);
    EXPECT_TRUE(h.state(db::last_attempt_finished_at_key));
    // A cancel counts as neither failure nor success: the attempt gets its finish time, but no
    // error and no success time.
    EXPECT_EQ(h.state(db::last_error_key), std::nullopt);
    EXPECT_EQ(h.state(db::last_success_at_key), std::nullopt);
    EXPECT_EQ(h.count("activities"), 0);

    // The start during the hold only returned the status.
    ASSERT_TRUE(start_while_held && *start_while_held);
    EXPECT_FALSE((*start_while_held)->running);
    EXPECT_EQ(h.events->events().size(), events_while_held);

    // Once the hold is gone a run completes the year from where the last one stopped.
    h.server.clear_requests();
    ASSERT_TRUE(h.sync_to_end());
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    expect_complete_year();
    // With 5 days stored this is 365 - 5 + 2 = 362: the 360 missing days, plus today and
    // yesterday, which are stored but still provisional and so fetched again.
    EXPECT_EQ(h.server.requests("/usersummary-service/").size(), static_cast<std::size_t>(365 - stored_days + 2));
}

TEST_F(SyncRun, RejectedRefreshEndsTheSessionAndRecordsTheAttempt) {
    h.server.revoke_access_tokens();
    // With the refresh token gone as well, the rejected access token can't be replaced and the run
    // has no way to go on.
    h.server.revoke_refresh_tokens();
    ASSERT_TRUE(h.sync_to_end());
    const auto names = h.events->names();
    // The expiry is announced before the finish, and no progress event appears because the run
    // ends before its first day.
    EXPECT_EQ(names, (std::vector<std::string>{"sync://started", "auth://expired", "sync://finished"}));
    const auto error = h.events->events().back().payload["error"];
    EXPECT_EQ(error["kind"], "Garmin");
    // The run ends before any virtual time passes, so both stamps are the same.
    EXPECT_EQ(h.state(db::last_attempt_started_at_key), h.state(db::last_attempt_finished_at_key));
    EXPECT_TRUE(h.state(db::last_error_key));
    EXPECT_EQ(h.count("sync_days"), 0);
    // Signed out now: a start is refused.
    auto again = h.manager.start(h.services());
    // Unlike the first sync_to_end(), which could start and then failed, this start() itself
    // returns an error, because the session has already ended.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), core::AppError::Kind::NotSignedIn);
}

TEST_F(SyncRun, ReaderNeverSeesAnErrorDuringASync) {
    ASSERT_TRUE(h.manager.status(*h.db));  // the desktop has created the database by the time MCP reads it
    std::atomic<bool> finished{false};
    std::atomic<int> reads{0};
    // A plain vector is enough: only the reader writes to it, and the test looks at it after the
    // join.
    std::vector<std::string> errors;
    std::jthread reader([&] {
        while (!finished) {
            // As the MCP mode does: a read-only connection per request.
            auto connection = mcp::open_query_db(h.db_path);
            if (!connection) {
                errors.push_back("the read-only open failed");
                continue;
            }
            const db::DayRange all{db::DayRange::All{}};
            auto summary = db::query_daily_summary(*connection, all);
            // The limit of 100 is above the 60 activities installed, so each read can return all
            // that are stored so far.
            auto activities = db::query_activities(*connection, all, std::nullopt, 100);
            auto sleep = db::query_sleep(*connection, all);
            // Each entry is null for a query that succeeded. The pointers refer to the results
            // above, which live until the end of this pass.
            for (const auto* error : {summary ? nullptr : &summary.error(), activities ? nullptr : &activities.error(),
                                      sleep ? nullptr : &sleep.error()}) {
                if (error) {
                    errors.push_back(error->message());
                }
            }
            ++reads;
        }
    });
    ASSERT_TRUE(h.sync_to_end());
    finished = true;
    reader.join();
    EXPECT_EQ(finished_payload(), R"({"ok":true})");
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Without a completed read the empty error list would prove nothing. A pass whose open failed
    // is not counted.
    EXPECT_GT(reads, 0);
}

}  // namespace
}  // namespace kestova
