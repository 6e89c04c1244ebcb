// sync-driver as a process against the fake Garmin server: a whole first sync, its failures to
// start, and SIGKILL at random points of a first sync, after which the database is intact,
// every day is stored whole or not at all, and the next run completes the year.

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/days.hpp"
#include "db/store.hpp"
#include "fakes/child_process.hpp"
#include "fakes/garmin_year.hpp"
#include "fakes/sync_harness.hpp"

namespace kestova {
namespace {

using namespace std::chrono;
using Date = year_month_day;

// Starts the driver as a child process against a fake server in the test process, then judges it
// by its exit code, the event lines on its error stream, the status JSON on its output and the
// database it leaves. The fixture gives server and tokens file the same token pair, and
// driver_args() points each child at both. The tests read the event stream to its end before they
// take the output and wait for the exit. The kill test reuses one database across runs, with
// expect_days_whole() comparing it to the fixture year after each.
class SyncDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The kill test starts seven drivers in turn from one tokens file, so whatever tokens that
        // file holds after a kill must still let the last one sync.
        server.set_keep_old_tokens(true);
        server.add_valid_tokens("access-driver", "refresh-driver");
        // The expiry is six hours ahead of the real clock, so by its date the access token is
        // still current when a child starts.
        const auto expires = core::format_rfc3339_seconds(core::to_timestamp(system_clock::now() + hours{6})).value();
        // The stream is a temporary, destroyed at the end of this statement, so the file is closed
        // before a child is started to read it.
        std::ofstream(tokens_path) << core::to_compact_json(
            core::Json{{"access_token", "access-driver"},
                       {"refresh_token", "refresh-driver"},
                       {"client_id", "GARMIN_CONNECT_MOBILE_ANDROID_DI"},
                       {"expires_at", expires}});
    }

    std::vector<std::string> driver_args() const {
        return {SYNC_DRIVER_PATH,  "--connect-base", server.api_base_url(), "--diauth-base",
                server.base_url(), "--tokens",       tokens_path.string(),  "--db",
                db_path.string(),  "--virtual-time"};
    }

    // Members are built in declaration order and both paths below call dir.path(), so dir has to
    // stay above them.
    fakes::TempDir dir;
    fakes::FakeGarminServer server;
    std::filesystem::path tokens_path = dir.path() / "tokens.json";
    std::filesystem::path db_path = dir.path() / "garmin.db";
};

// Runs `sql` on a read-only connection and returns column 0 of every row as text.
std::vector<std::string> column(const std::filesystem::path& path, const std::string& sql) {
    auto connection = db::open_read_only(path).value();
    auto statement = connection.prepare(sql).value();
    std::vector<std::string> out;
    // step() yields false after the last row. A query without rows therefore gives an empty
    // vector, not one empty string.
    while (statement.step().value()) {
        const auto value = statement.row().value(0).value();
        if (const auto* text = std::get_if<std::string>(&value)) {
            out.push_back(*text);
        } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
            // Integers become decimal text, which is why callers compare a count with "0" or
            // "365". Whatever is neither text nor integer becomes an empty string below, so the
            // result keeps one entry per row.
            out.push_back(std::to_string(*number));
        } else {
            out.push_back("");
        }
    }
    return out;
}

// The table name is joined into the SQL because SQLite can't bind a name as a parameter; callers
// pass literals. The set drops order and duplicates, leaving only which days occur.
std::set<std::string> day_set(const std::filesystem::path& path, const std::string& table) {
    const auto days = column(path, "SELECT day FROM " + table);
    return {days.begin(), days.end()};
}

// Every stored day has exactly the rows the fixture has for it, and no row lacks its day.
void expect_days_whole(const std::filesystem::path& path, Date today) {
    EXPECT_EQ(column(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // The synced days are the yardstick, so the check also fits a half-filled database: a day not
    // yet synced is expected in none of the tables below.
    const auto synced = day_set(path, "sync_days");
    const struct {
        const char* table;
        bool (*has)(int);
    } tables[] = {{"daily_summary", fakes::year_has_summary},
                  {"sleep", fakes::year_has_sleep},
                  {"resting_hr", fakes::year_has_resting_hr},
                  {"hrv", fakes::year_has_hrv}};
    for (const auto& t : tables) {
        std::set<std::string> expected;
        for (const auto& day : synced) {
            // The fixture's predicates take an age in days. With today 2025-03-10, the day
            // 2025-03-08 gives 2.
            const int back = static_cast<int>((sys_days{today} - sys_days{db::parse_ymd(day).value()}).count());
            if (t.has(back)) {
                expected.insert(day);
            }
        }
        // Set equality checks both directions: a synced day that lacks its row fails, and so does
        // a row whose day is not in sync_days.
        EXPECT_EQ(day_set(path, t.table), expected) << t.table;
    }
    // Each activity with all of its laps.
    EXPECT_EQ(column(path,
                     "SELECT count(*) FROM activities a WHERE a.laps IS NOT "
                     "(SELECT count(*) FROM activity_laps l WHERE l.activity_id = a.activity_id)"),
              std::vector<std::string>{"0"});
}

TEST_F(SyncDriver, RunsOneSyncAndPrintsTheStatus) {
    const auto expected = fakes::install_year(server, core::system_clock()->local_date(), 30);
    fakes::ChildProcess child(driver_args());
    std::vector<std::string> events;
    while (auto line = child.next_error_line()) {
        events.push_back(*line);
    }
    const std::string output = child.rest_of_output();
    ASSERT_EQ(child.wait(), 0) << (events.empty() ? "" : events.back());
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), R"({"event":"sync://started","payload":null})");
    EXPECT_EQ(events.back(), R"({"event":"sync://finished","payload":{"ok":true}})");

    ASSERT_FALSE(output.empty());
    // The first newline must also be the last character: "{}\n" has size 3 and its newline at 2.
    // The check for empty output above keeps size() - 1 from wrapping.
    EXPECT_EQ(output.find('\n'), output.size() - 1);  // one line
    const auto status = core::parse_json(output).value();
    EXPECT_EQ(status["running"], false);
    EXPECT_NE(status["firstSyncCompletedAt"], nullptr);
    EXPECT_EQ(status["lastError"], nullptr);
    EXPECT_EQ(status["provisionalDays"], 2);
    // Comparing the counts as text makes a missing or additional key fail as well as a wrong
    // number.
    EXPECT_EQ(core::to_compact_json(status["rowCounts"]),
              core::to_compact_json(core::Json{{"dailySummary", expected.daily_summary},
                                               {"sleep", expected.sleep},
                                               {"restingHr", expected.resting_hr},
                                               {"hrv", expected.hrv},
                                               {"activities", expected.activities},
                                               {"activityLaps", expected.activity_laps}}));
    EXPECT_EQ(status["dbPath"], db_path.string());
}

TEST_F(SyncDriver, FailsOnlyWhenItCannotRun) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {"no arguments", {SYNC_DRIVER_PATH}, 2},
        {"unknown argument", {SYNC_DRIVER_PATH, "--bogus", "x"}, 2},
        {"missing tokens file",
         {SYNC_DRIVER_PATH, "--connect-base", server.api_base_url(), "--diauth-base", server.base_url(), "--tokens",
          (dir.path() / "none.json").string(), "--db", db_path.string()},
         2},
    };
    for (const auto& c : cases) {
        fakes::ChildProcess child(c.args);
        while (child.next_error_line()) {
        }
        EXPECT_EQ(child.wait(), c.exit) << c.name;
    }
    // A sync that fails (here: another account's data) still runs to its end: exit 0.
    fakes::install_year(server, core::system_clock()->local_date(), 1);
    // An owner is recorded before the driver first runs, so the child finds the database already
    // claimed by a profile other than the fixture's.
    db::Db db(db_path);
    ASSERT_TRUE(db.write([](db::Connection& c) {
        return db::upsert_sync_state(c, db::owner_profile_id_key, "1", "2025-01-01T00:00:00Z");
    }));
    fakes::ChildProcess child(driver_args());
    while (child.next_error_line()) {
    }
    const auto status = core::parse_json(child.rest_of_output()).value();
    EXPECT_EQ(child.wait(), 0);
    // With exit code 0 either way, the missing rows are what show that the sync was refused.
    EXPECT_EQ(status["rowCounts"]["dailySummary"], 0);
}

TEST_F(SyncDriver, KilledAtRandomPointsTheNextRunCompletesTheYear) {
    const Date today = core::system_clock()->local_date();
    const auto expected = fakes::install_year(server, today, 40);
    const unsigned seed = std::random_device{}();
    // The seed differs per test run, so it is attached to each failure; it repeats the drawn
    // numbers but not the exact timing of the child.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // The start, 365 days, 40 activities and the finish already make 407 events, so draws up to
    // 420 also cover kills around the end of a first sync.
    std::uniform_int_distribution<int> lines(1, 420);
    std::uniform_int_distribution<int> pause_us(0, 3000);

    for (int round = 0; round < 6; ++round) {
        fakes::ChildProcess child(driver_args());
        const int kill_after = lines(random);
        int seen = 0;
        // A later round goes on from the days already stored and may end before the drawn count.
        // The loop then stops at the end of the stream, and seen holds the lines really read.
        while (seen < kill_after && child.next_error_line()) {
            ++seen;
        }
        // Up to 3 ms of further work moves the kill away from the moment an event is printed, so
        // it can also land between two events.
        usleep(static_cast<useconds_t>(pause_us(random)));
        child.kill_now();
        // Waiting makes sure the killed process is gone before the database is examined and the
        // next child opens it.
        child.wait();
        SCOPED_TRACE("killed after " + std::to_string(seen) + " events");
        expect_days_whole(db_path, today);
    }

    fakes::ChildProcess last(driver_args());
    while (last.next_error_line()) {
    }
    const auto status = core::parse_json(last.rest_of_output()).value();
    ASSERT_EQ(last.wait(), 0);
    EXPECT_NE(status["firstSyncCompletedAt"], nullptr);
    EXPECT_EQ(status["rowCounts"]["dailySummary"], expected.daily_summary);
    EXPECT_EQ(status["rowCounts"]["activities"], expected.activities);
    EXPECT_EQ(status["rowCounts"]["activityLaps"], expected.activity_laps);
    EXPECT_EQ(column(db_path, "SELECT count(*) FROM sync_days"), std::vector<std::string>{"365"});
    expect_days_whole(db_path, today);
}

}  // namespace
}  // namespace kestova
