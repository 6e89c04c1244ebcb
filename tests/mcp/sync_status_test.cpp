/*
 * Checks the answer of get_sync_status, which joins the stored sync_state values with the newest
 * day of each data table and the list of provisional days. The answer is null until an attempt is
 * recorded, so last_attempt_started_at has to be stored before a test can look inside it. The
 * fixture's writer prepares the tables and the tool reads them. Two tests keep a background writer
 * committing during the reads, to show that one answer comes from one state of the database.
 */
#include "mcp/sync_status.hpp"

#include <gtest/gtest.h>

#include "mcp_fixture.hpp"
#include "support/bookkeeping_churn.hpp"
#include "support/day_churn.hpp"

namespace kestova::mcp {
namespace {

using SyncStatusTest = test::McpFixture;

TEST_F(SyncStatusTest, NullUntilAnAttemptIsRecorded) {
    EXPECT_EQ(text("get_sync_status"), "null");
    // A success time alone does not lift the null: the start of an attempt is what counts. The
    // unknown argument is ignored.
    state("last_success_at", "2024-03-01T10:00:00Z");
    EXPECT_EQ(text("get_sync_status", Json{{"anything", 1}}), "null");
}

TEST_F(SyncStatusTest, AnAttemptAloneGivesEveryKey) {
    state("last_attempt_started_at", "2024-03-01T10:00:00Z");
    // Values not stored yet appear as null and provisional_days as an empty list; no key is left
    // out.
    EXPECT_EQ(
        text("get_sync_status"),
        R"({"last_attempt_started_at":"2024-03-01T10:00:00Z","last_attempt_finished_at":null,)"
        R"("last_success_at":null,"last_error":null,"activities_synced_at":null,"first_sync_completed_at":null,)"
        R"("latest_data":{"sleep":null,"resting_hr":null,"hrv":null,"daily_summary":null},"provisional_days":[]})");
}

TEST_F(SyncStatusTest, StoredValuesAndLatestData) {
    for (const char* key : {"last_attempt_started_at", "last_attempt_finished_at", "last_success_at",
                            "activities_synced_at", "first_sync_completed_at"}) {
        // Made-up texts come back letter for letter, which shows that stored times are passed on
        // without being checked as dates.
        state(key, std::string(key) + "-value");
    }
    state("last_error",
          db::last_error_json(core::AppError::garmin(503, "Service Unavailable"), "2024-03-01T10:00:00Z"));
    // The newer sleep rows are decoys: 2024-03-05 has zero sleep and 2024-03-04 none, so
    // 2024-03-03 is the latest. A heart rate of 0 on 2024-03-05 likewise gives way to 2024-03-02,
    // and hrv, whose only row is 0, answers null. daily_summary needs no more than the row.
    put("sleep", {{"day", std::string("2024-03-05")}, {"total_sleep", std::string("00:00:00")}});
    put("sleep", {{"day", std::string("2024-03-04")}});
    put("sleep", {{"day", std::string("2024-03-03")}, {"total_sleep", std::string("07:00:00")}});
    put("resting_hr", {{"day", std::string("2024-03-05")}, {"resting_heart_rate", 0.0}});
    put("resting_hr", {{"day", std::string("2024-03-02")}, {"resting_heart_rate", 50.0}});
    put("hrv", {{"day", std::string("2024-03-05")}, {"last_night_avg", std::int64_t{0}}});
    put("daily_summary", {{"day", std::string("2024-03-06")}});
    // Inserted out of order and with one final day, so the answer shows both the sorting and the
    // filter.
    exec(
        "INSERT INTO sync_days (day, status, fetched_at) VALUES ('2024-03-06', 'provisional', 'x'), "
        "('2024-03-01', 'provisional', 'x'), ('2024-03-03', 'final', 'x')");
    EXPECT_EQ(
        text("get_sync_status"),
        R"({"last_attempt_started_at":"last_attempt_started_at-value",)"
        R"("last_attempt_finished_at":"last_attempt_finished_at-value","last_success_at":"last_success_at-value",)"
        R"("last_error":{"kind":"Garmin","message":"Garmin returned 503: Service Unavailable","at":"2024-03-01T10:00:00Z"},)"
        R"("activities_synced_at":"activities_synced_at-value","first_sync_completed_at":"first_sync_completed_at-value",)"
        R"("latest_data":{"sleep":"2024-03-03","resting_hr":"2024-03-02","hrv":null,"daily_summary":"2024-03-06"},)"
        R"("provisional_days":["2024-03-01","2024-03-06"]})");
}

TEST_F(SyncStatusTest, LastErrorIsParsedBackOrShownAsUnknown) {
    state("last_attempt_started_at", "t");
    // Valid JSON is passed on, be it an object, a number, null or a string, with key order kept
    // and outer blanks removed. Text that does not parse as one value, such as two objects in a
    // row or the empty string, becomes the message of an Unknown error with an empty time.
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {R"( {"z":1,"a":2} )", R"({"z":1,"a":2})"},
        {"42", "42"},
        {"null", "null"},
        {"\"text\"", "\"text\""},
        {"disk full", R"({"kind":"Unknown","message":"disk full","at":""})"},
        {"", R"({"kind":"Unknown","message":"","at":""})"},
        {"{} {}", R"({"kind":"Unknown","message":"{} {}","at":""})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        state("last_error", c.stored);
        EXPECT_EQ(core::to_compact_json(rows("get_sync_status").at("last_error")), c.shown);
    }
    // Nested too deep to be written out safely: shown as the text it is.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    state("last_error", deep);
    EXPECT_EQ(rows("get_sync_status").at("last_error").at("message"), deep);
}

// The desktop application records its attempts while the AI client asks: every answer must come
// from one committed state of the record, whatever commits between the answer's statements.
TEST_F(SyncStatusTest, AnswersNeverMixTwoAttempts) {
    testing::BookkeepingChurn churn(path);
    churn.start();
    const std::int64_t attempts_before = churn.attempts();
    std::size_t reads = 0;
    // Both counts must be reached: 1000 reads alone could finish before the writer has committed
    // much, and the 100 further attempts make sure that the two overlap.
    while (reads < 1000 || churn.attempts() < attempts_before + 100) {
        const Json status = rows("get_sync_status");
        ASSERT_TRUE(status.is_object());
        const auto text = [&](const char* key) {
            const Json& value = status.at(key);
            return value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
        };
        const Json& error = status.at("last_error");
        const auto error_at = error.is_object() ? std::optional(error.at("at").get<std::string>()) : std::nullopt;
        // The result describes the mismatch and is empty when the times fit together.
        const std::string problem = testing::BookkeepingChurn::consistent(
            text("last_attempt_started_at"), text("last_attempt_finished_at"), text("last_success_at"), error_at);
        ASSERT_EQ(problem, "") << "read " << reads;
        ++reads;
    }
    churn.stop();
    // Had the background writes failed, the reads would have proved little.
    EXPECT_FALSE(churn.failed());
}

// The desktop application stores days while the AI client asks: the latest day and the
// provisional days are read by separate statements and must still come from one state.
TEST_F(SyncStatusTest, LatestDataAndProvisionalDaysComeFromOneState) {
    state("last_attempt_started_at", "2024-03-01T10:00:00Z");
    testing::DayChurn churn(path);
    churn.start();
    const std::int64_t days_before = churn.days();
    std::size_t reads = 0;
    while (reads < 1000 || churn.days() < days_before + 100) {
        const Json status = rows("get_sync_status");
        ASSERT_TRUE(status.is_object());
        const Json& provisional = status.at("provisional_days");
        ASSERT_TRUE(provisional.is_array() && !provisional.empty() && provisional.size() <= 2) << "read " << reads;
        // The list is sorted, so its last day is the newest provisional one and must equal the
        // newest summary. Reading from two states would let a day committed in between show up on
        // one side only. The check above keeps back() off an empty array.
        ASSERT_EQ(status.at("latest_data").at("daily_summary"), provisional.back()) << "read " << reads;
        ++reads;
    }
    churn.stop();
    EXPECT_FALSE(churn.failed());
}

TEST_F(SyncStatusTest, MissingTables) {
    state("last_attempt_started_at", "t");
    exec("DROP TABLE hrv");
    EXPECT_EQ(error("get_sync_status"), (McpError{-32603, "Database error: no such table: hrv"}));
    // A failed sync_state read carries SQLite's message alone.
    exec("DROP TABLE sync_state");
    // hrv is still missing here, so this error also shows that sync_state is read before it.
    EXPECT_EQ(error("get_sync_status"), (McpError{-32603, "no such table: sync_state"}));
}

}  // namespace
}  // namespace kestova::mcp
