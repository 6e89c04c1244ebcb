/*
 * Checks read_sync_status against real database files: the values and JSON it gives for an empty
 * and a filled store, the text and order of the statements it issues, and whether one status can
 * mix two committed states. Each test declares its TempDir before the db::Db inside it, so the
 * database closes before the directory is removed. The statement tests start their log before
 * opening the database and filter what it captured by prefix. The last two tests let a churn
 * object commit to the same database path while they read, and stop it before asking whether it
 * failed.
 */
#include "sync/status.hpp"

#include <unistd.h>
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "db/sync_state.hpp"
#include "support/bookkeeping_churn.hpp"
#include "support/day_churn.hpp"
#include "support/statement_log.hpp"

namespace kestova::sync {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // local string and not a literal. path_ copies the resulting name before that string goes
        // away.
        std::string pattern = (fs::temp_directory_path() / "kestova-status-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Status, EmptyStoreGivesZerosAndNullsAndCreatesTheFile) {
    TempDir dir;
    // The "data" directory does not exist yet, so the later fs::exists check also shows that
    // missing parent directories get created.
    const fs::path path = dir.path() / "data" / "garmin.db";
    db::Db db(path);
    // Progress is passed although running is false. The JSON below must still show null for it, so
    // leftover progress from an ended run stays hidden.
    auto status = read_sync_status(db, false, SyncProgress{3, 1, SyncPhase::Days});
    ASSERT_TRUE(status) << status.error().message();
    EXPECT_TRUE(fs::exists(path));
    // Comparing the whole text pins the key order too. With no rows the counts are 0 while the day
    // range is null. The path is pasted in unescaped, which relies on the temporary path holding
    // no character that JSON escapes.
    EXPECT_EQ(status->serialize(),
              R"({"running":false,"progress":null,"firstSyncCompletedAt":null,"lastSuccessAt":null,)"
              R"("lastAttemptAt":null,"lastError":null,"provisionalDays":0,"rowCounts":{"dailySummary":0,)"
              R"("sleep":0,"restingHr":0,"hrv":0,"activities":0,"activityLaps":0},"oldestDay":null,)"
              R"("newestDay":null,"dbPath":")" +
                  path.string() + R"("})");
}

TEST(Status, ReadsStateDaysAndCounts) {
    TempDir dir;
    db::Db db(dir.path() / "garmin.db");
    auto written = db.write([](db::Connection& c) -> core::Result<void> {
        for (const auto& [key, value] : {std::pair{db::first_sync_completed_at_key, "2025-03-01T06:00:00Z"},
                                         std::pair{db::last_success_at_key, "2025-03-02T06:00:00Z"},
                                         std::pair{db::last_attempt_started_at_key, "2025-03-03T06:00:00Z"},
                                         std::pair{db::last_error_key, "disk full"}}) {
            // The first failed upsert ends the lambda with its error, so the test stops at the
            // ASSERT on written and not at a puzzling mismatch later.
            if (auto w = db::upsert_sync_state(c, key, value, value); !w) {
                return w;
            }
        }
        // The rows are chosen so that the numbers differ: one final and two provisional days give
        // provisionalDays 2 and the range 03-01 to 03-03, and one activity with two laps gives 1
        // and 2. Tables left out must still be reported, as 0.
        return c.execute(
            "INSERT INTO sync_days VALUES ('2025-03-01','final','t'),('2025-03-02','provisional','t'),"
            "('2025-03-03','provisional','t');"
            "INSERT INTO sleep (day, raw_json) VALUES ('2025-03-02','{}');"
            "INSERT INTO activities (activity_id, raw_json) VALUES ('1','{}');"
            "INSERT INTO activity_laps (activity_id, lap, raw_json) VALUES ('1',0,'{}'),('1',1,'{}');");
    });
    ASSERT_TRUE(written) << written.error().message();

    // The total comes first and is unknown here, so it is written as null, while done stays a
    // plain 0.
    auto status = read_sync_status(db, true, SyncProgress{std::nullopt, 0, SyncPhase::Activities});
    ASSERT_TRUE(status) << status.error().message();
    const Json json = status->to_json();
    EXPECT_EQ(json["running"], true);
    EXPECT_EQ(core::to_compact_json(json["progress"]), R"({"phase":"activities","done":0,"total":null})");
    EXPECT_EQ(json["firstSyncCompletedAt"], "2025-03-01T06:00:00Z");
    EXPECT_EQ(json["lastSuccessAt"], "2025-03-02T06:00:00Z");
    EXPECT_EQ(json["lastAttemptAt"], "2025-03-03T06:00:00Z");
    // The stored error is plain text, not a JSON object. It must survive as the message, with kind
    // "Unknown" and an empty time.
    EXPECT_EQ(core::to_compact_json(json["lastError"]), R"({"kind":"Unknown","message":"disk full","at":""})");
    EXPECT_EQ(json["provisionalDays"], 2);
    EXPECT_EQ(core::to_compact_json(json["rowCounts"]),
              R"({"dailySummary":0,"sleep":1,"restingHr":0,"hrv":0,"activities":1,"activityLaps":2})");
    EXPECT_EQ(json["oldestDay"], "2025-03-01");
    EXPECT_EQ(json["newestDay"], "2025-03-03");

    // While running, a run without any progress yet shows null.
    auto fresh = read_sync_status(db, true, std::nullopt);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->to_json()["progress"], nullptr);
}

TEST(Status, CountsEachTableWithItsOwnStatementInOrder) {
    // The log has to exist before the read, as it can only hold statements issued during its
    // lifetime.
    testing::StatementLog log;
    TempDir dir;
    db::Db db(dir.path() / "garmin.db");
    ASSERT_TRUE(read_sync_status(db, false, std::nullopt));
    std::vector<std::string> counts;
    for (const auto& statement : log.statements()) {
        // Drops everything that is not a plain count, such as the day range query. The full text
        // is compared afterwards, so a count with a changed condition is still collected and fails
        // there.
        if (statement.starts_with("SELECT count(*) FROM ")) counts.push_back(statement);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{
                          "SELECT count(*) FROM sync_days WHERE status = 'provisional'",
                          "SELECT count(*) FROM daily_summary",
                          "SELECT count(*) FROM sleep",
                          "SELECT count(*) FROM resting_hr",
                          "SELECT count(*) FROM hrv",
                          "SELECT count(*) FROM activities",
                          "SELECT count(*) FROM activity_laps",
                      }));
}

TEST(Status, ReadsTheSpanOfStoredDaysWithItsOwnStatement) {
    testing::StatementLog log;
    TempDir dir;
    db::Db db(dir.path() / "garmin.db");
    ASSERT_TRUE(read_sync_status(db, false, std::nullopt));
    std::vector<std::string> spans;
    for (const auto& statement : log.statements()) {
        if (statement.starts_with("SELECT min(day)")) spans.push_back(statement);
    }
    // A single entry means that both ends of the range come from one statement, issued once per
    // status.
    EXPECT_EQ(spans, std::vector<std::string>{"SELECT min(day), max(day) FROM sync_days"});
}

// The sync records its attempts while the window asks for the status: each status must come from
// one committed state of the record, whatever commits between its statements.
TEST(Status, NeverMixesTwoAttempts) {
    TempDir dir;
    db::Db db(dir.path() / "garmin.db");
    testing::BookkeepingChurn churn(db.path());
    churn.start();
    // Taken after start(), so the 100 further attempts the loop waits for are recorded while it is
    // reading.
    const std::int64_t attempts_before = churn.attempts();
    std::size_t reads = 0;
    // Both goals must be met. If 1000 reads finish after only 40 new attempts, reading goes on
    // until there are 100, so a fast reader cannot pass without real overlap.
    while (reads < 1000 || churn.attempts() < attempts_before + 100) {
        const auto status = read_sync_status(db, false, std::nullopt);
        ASSERT_TRUE(status) << status.error().message();
        // A status without an error has no error time, which is passed on as nullopt and not as an
        // empty text.
        const auto error_at = status->last_error ? std::optional(status->last_error->at) : std::nullopt;
        const std::string problem = testing::BookkeepingChurn::consistent(status->last_attempt_at, std::nullopt,
                                                                          status->last_success_at, error_at);
        // An empty text means the times fit together; otherwise it describes the mismatch and the
        // test ends at that read.
        ASSERT_EQ(problem, "") << "read " << reads;
        ++reads;
    }
    churn.stop();
    EXPECT_FALSE(churn.failed());
}

// The sync stores days while the window asks for the status: the day range, the provisional
// count and the row counts are read by separate statements and must still come from one state.
TEST(Status, DaysAndCountsComeFromOneState) {
    TempDir dir;
    db::Db db(dir.path() / "garmin.db");
    testing::DayChurn churn(db.path());
    churn.start();
    const std::int64_t days_before = churn.days();
    std::size_t reads = 0;
    while (reads < 1000 || churn.days() < days_before + 100) {
        const auto status = read_sync_status(db, false, std::nullopt);
        ASSERT_TRUE(status) << status.error().message();
        // The number of daily summaries is the yardstick for the other fields. With 5 rows the
        // newest day must be day(4) and 2 days provisional; with 1 row, day(0) and 1. A commit
        // slipping in between the statements would give, say, 5 rows with day(5) as the newest.
        const std::int64_t days = status->row_counts.daily_summary;
        // Needs a day to be stored before the first read, and keeps days - 1 below from going
        // negative.
        ASSERT_GE(days, 1) << "read " << reads;
        EXPECT_EQ(status->oldest_day, testing::DayChurn::day(0));
        ASSERT_EQ(status->newest_day, testing::DayChurn::day(days - 1)) << "read " << reads;
        ASSERT_EQ(status->provisional_days, std::min<std::int64_t>(days, 2)) << "read " << reads;
        ++reads;
    }
    churn.stop();
    EXPECT_FALSE(churn.failed());
}

}  // namespace
}  // namespace kestova::sync
