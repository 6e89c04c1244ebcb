/*
 * Checks the record of sync attempts kept as keys and values in sync_state, and the JSON text that
 * describes the last error. The step tests start from one full record, run a single bookkeeping
 * call and compare the whole table, so an extra write fails as surely as a missing one. Times
 * serve as markers: t0 for rows stored beforehand, T for the step under test. Triggers imitate a
 * full disk to show that a step is all or nothing.
 */
#include "db/sync_state.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/statement_log.hpp"
#include "temp_store.hpp"

namespace kestova::db {
namespace {

using Record = std::map<std::string, std::string>;

class SyncStateTest : public TempStore {
protected:
    // Every column as text.
    std::vector<std::vector<std::string>> rows(std::string_view sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        std::vector<std::vector<std::string>> result;
        while (statement && statement->step().value_or(false)) {
            auto& row = result.emplace_back();
            for (int i = 0; i < statement->row().column_count(); ++i)
                row.push_back(statement->row().text(statement->row().column_name(i)).value());
        }
        return result;
    }

    // Joins each value with its time, as in "42 @t0", so a row rewritten with the same value but a
    // new time still counts as changed.
    Record record() {
        Record out;
        for (auto& row : rows("SELECT key, value || ' @' || updated_at FROM sync_state"))
            out[row[0]] = row[1];
        return out;
    }

    void store(const Record& values) {
        for (const auto& [key, value] : values)
            ASSERT_TRUE(upsert_sync_state(*db, key, value, "t0"));
    }

    // The disk fills up at the first write that touches `key`.
    void fail_writes_of(std::string_view key) {
        // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open.
        // Earlier writes of the same step disappear only if the step itself rolls back.
        const std::string raise = "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
        // The doubled braces come out of this format as a plain {}, which the loop fills with NEW
        // or OLD. For an INSERT and last_error the result is WHEN NEW.key = 'last_error'.
        const std::string when = fmt::format("WHEN {{}}.key = '{}' ", key);
        // An INSERT trigger has only a NEW row and a DELETE trigger only an OLD one. DELETE is
        // covered because a successful attempt removes last_error.
        for (const auto& [event, row] : {std::pair{"INSERT", "NEW"}, {"UPDATE", "NEW"}, {"DELETE", "OLD"}}) {
            ASSERT_TRUE(db->execute(fmt::format("CREATE TRIGGER full_{0} BEFORE {0} ON sync_state {1}{2}", event,
                                                fmt::format(fmt::runtime(when), row), raise)));
        }
    }

    void stop_failing() {
        // IF EXISTS lets this run before the first case, when there are no triggers yet.
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            ASSERT_TRUE(db->execute(fmt::format("DROP TRIGGER IF EXISTS full_{}", event)));
    }
};

// Each key has a value of its own, so a value written under the wrong key is noticed.
const Record earlier = {
    {"last_attempt_started_at", "s0"}, {"last_attempt_finished_at", "f0"},
    {"last_success_at", "p0"},         {"last_error", "e0"},
    {"first_sync_completed_at", "q0"}, {"owner_profile_id", "42"},
};

// `earlier` with some keys replaced (their value and time "T") or, for an empty text, removed.
Record changed(std::initializer_list<std::pair<std::string, std::string>> changes) {
    Record out;
    // With no changes the result is `earlier` as record() prints it, which is what a step that
    // must write nothing is compared with.
    for (const auto& [key, value] : earlier)
        out[key] = value + " @t0";
    for (const auto& [key, value] : changes) {
        if (value.empty()) {
            out.erase(key);
        } else {
            out[key] = value + " @T";
        }
    }
    return out;
}

const std::string http_error_json = R"({"kind":"Http","message":"Network error: bad","at":"T"})";

// A bookkeeping call with the whole record expected after it, starting from `earlier`.
struct Step {
    const char* name;
    std::function<Result<void>(Connection&)> run;
    Record after;
};

std::vector<Step> steps() {
    // The lambdas copy this error, because the steps outlive the function and a reference would
    // dangle.
    const auto http = AppError::http("bad");
    // A cancelled attempt moves only its finish time: the earlier success and error both stay. A
    // refused one writes the start time too, in the same call as the finish time and the error.
    return {
        {"started", [](Connection& c) { return record_attempt_started(c, "T"); },
         changed({{"last_attempt_started_at", "T"}})},
        {"succeeded", [](Connection& c) { return record_attempt_finished(c, std::nullopt, "T"); },
         changed({{"last_attempt_finished_at", "T"}, {"last_success_at", "T"}, {"last_error", ""}})},
        {"cancelled", [](Connection& c) { return record_attempt_finished(c, AppError::cancelled(), "T"); },
         changed({{"last_attempt_finished_at", "T"}})},
        {"failed", [http](Connection& c) { return record_attempt_finished(c, http, "T"); },
         changed({{"last_attempt_finished_at", "T"}, {"last_error", http_error_json}})},
        {"refused", [http](Connection& c) { return record_attempt_refused(c, http, "T"); },
         changed(
             {{"last_attempt_started_at", "T"}, {"last_attempt_finished_at", "T"}, {"last_error", http_error_json}})},
        {"first sync again", [](Connection& c) { return record_first_sync_completed(c, "T"); }, changed({})},
        {"same owner", [](Connection& c) { return claim_owner_profile(c, "42", "T"); }, changed({})},
    };
}

TEST_F(SyncStateTest, EachBookkeepingStepWritesItsKeys) {
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.name);
        // Each step starts from the same record, not from what the step before it left.
        ASSERT_TRUE(db->execute("DELETE FROM sync_state"));
        store(earlier);
        const auto done = step.run(*db);
        ASSERT_TRUE(done) << done.error().message();
        EXPECT_EQ(record(), step.after);
    }

    // On an empty record the once-only keys are written; another owner is refused.
    ASSERT_TRUE(db->execute("DELETE FROM sync_state"));
    ASSERT_TRUE(record_first_sync_completed(*db, "T"));
    ASSERT_TRUE(claim_owner_profile(*db, "42", "T"));
    EXPECT_EQ(record(), (Record{{"first_sync_completed_at", "T @T"}, {"owner_profile_id", "42 @T"}}));
    // The time U would show up in the record below if the refused claim had written anything.
    const auto other = claim_owner_profile(*db, "7", "U");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind(), AppError::Kind::AccountMismatch);
    EXPECT_EQ(record(), (Record{{"first_sync_completed_at", "T @T"}, {"owner_profile_id", "42 @T"}}));
}

// A step whose last write fails (a full disk, or a kill at that point) leaves the whole record as
// it was: never a new last_success_at beside the last_error it should have removed.
TEST_F(SyncStateTest, AStepThatFailsPartWayWritesNothing) {
    const auto http = AppError::http("bad");
    const struct {
        const char* name;
        std::function<Result<void>(Connection&)> run;
    } cases[] = {
        {"succeeded", [](Connection& c) { return record_attempt_finished(c, std::nullopt, "T"); }},
        {"failed", [http](Connection& c) { return record_attempt_finished(c, http, "T"); }},
        {"refused", [http](Connection& c) { return record_attempt_refused(c, http, "T"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The triggers have to go before the table is cleared and refilled, since both touch
        // last_error and would be aborted. For the same reason they are set again only after
        // store().
        stop_failing();
        ASSERT_TRUE(db->execute("DELETE FROM sync_state"));
        store(earlier);
        // Each of these steps touches last_error: success deletes it, the other two write it.
        fail_writes_of(last_error_key);
        const auto failed = c.run(*db);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(), "Database error: database or disk is full");
        EXPECT_EQ(record(), changed({}));
    }
}

TEST_F(SyncStateTest, SyncStateStoresReplacesAndDeletes) {
    testing::StatementLog log;
    // Attached before the first call, so that statements[0] is the lookup and statements[1] the
    // first upsert.
    log.attach_to(db->handle());
    EXPECT_EQ(get_sync_state(*db, last_success_at_key).value(), std::nullopt);
    ASSERT_TRUE(upsert_sync_state(*db, last_error_key, "first", "2024-03-01T00:00:00Z"));
    ASSERT_TRUE(upsert_sync_state(*db, last_error_key, "second", "2024-03-02T00:00:00Z"));
    ASSERT_TRUE(upsert_sync_state(*db, owner_profile_id_key, "42", "2024-03-01T00:00:00Z"));
    EXPECT_EQ(get_sync_state(*db, last_error_key).value(), "second");
    EXPECT_EQ(rows("SELECT key, value, updated_at FROM sync_state ORDER BY key"),
              (std::vector<std::vector<std::string>>{{"last_error", "second", "2024-03-02T00:00:00Z"},
                                                     {"owner_profile_id", "42", "2024-03-01T00:00:00Z"}}));

    ASSERT_TRUE(delete_sync_state(*db));
    // The second call finds nothing to delete and still succeeds.
    ASSERT_TRUE(delete_sync_state(*db));
    EXPECT_EQ(get_sync_state(*db, last_error_key).value(), std::nullopt);
    // delete_sync_state takes no key: it removes last_error and leaves the owner alone.
    EXPECT_EQ(get_sync_state(*db, owner_profile_id_key).value(), "42");

    const auto statements = log.statements();
    ASSERT_GE(statements.size(), 2u);
    // Compared with its line break and indentation, so even reformatting the SQL fails here.
    EXPECT_EQ(statements[1],
              "INSERT INTO sync_state (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
              "         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
    EXPECT_EQ(statements[0], "SELECT value FROM sync_state WHERE key = ?1");
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "DELETE FROM sync_state WHERE key = ?1"), 2);
}

TEST_F(SyncStateTest, ASyncStateValueThatIsNotTextIsAnError) {
    // x'00' is a blob, which SQLite does not convert to text even in a TEXT column.
    ASSERT_TRUE(db->execute("INSERT INTO sync_state VALUES ('last_success_at', x'00', 't')"));
    auto value = get_sync_state(*db, last_success_at_key);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind(), AppError::Kind::Database);
}

TEST(LastError, IsReadBackStrictly) {
    // Text that does not fit is kept whole as the message under the kind Unknown, so nothing
    // stored is lost. A missing time reads as empty, but a null one spoils the entry. Extra keys
    // are ignored, even with duplicates inside them, while a repeated kind is not accepted.
    const struct {
        const char* stored;
        LastError read;
    } cases[] = {
        {R"({"kind":"RateLimited","message":"Garmin is rate limiting requests","at":"2025-03-01T06:30:00Z"})",
         {"RateLimited", "Garmin is rate limiting requests", "2025-03-01T06:30:00Z"}},
        {R"({"kind":"Http","message":"m"})", {"Http", "m", ""}},
        {R"( {"status":404,"kind":"Garmin","message":"m","at":"t"} )", {"Garmin", "m", "t"}},
        {"plain text failure", {"Unknown", "plain text failure", ""}},
        {R"({"kind":"Http"})", {"Unknown", R"({"kind":"Http"})", ""}},
        {R"({"kind":1,"message":"m"})", {"Unknown", R"({"kind":1,"message":"m"})", ""}},
        {R"({"kind":"Http","message":"m","at":null})", {"Unknown", R"({"kind":"Http","message":"m","at":null})", ""}},
        {R"({"kind":"Http","message":"m","kind":"Http"})",
         {"Unknown", R"({"kind":"Http","message":"m","kind":"Http"})", ""}},
        {R"({"kind":"Http","message":"m"} x)", {"Unknown", R"({"kind":"Http","message":"m"} x)", ""}},
        {R"(["Http","m"])", {"Unknown", R"(["Http","m"])", ""}},
        {R"({"kind":"Http","message":"m","extra":{"kind":1,"kind":2}})", {"Http", "m", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_last_error(c.stored), c.read) << c.stored;
    }
}

TEST(LastErrorJson, HoldsKindMessageAndTime) {
    // The byte FF is not valid in UTF-8 and comes out as U+FFFD, the bytes EF BF BD. Quotes and
    // line breaks are escaped, and for connect the kind is the name passed in.
    const std::pair<AppError, std::string> cases[] = {
        {AppError::garmin(503, "Service Unavailable"),
         R"({"kind":"Garmin","message":"Garmin returned 503: Service Unavailable","at":"2024-03-01T06:00:00Z"})"},
        {AppError::connect("ConfigUnreadable", "Claude's \"config\"\nis broken"),
         R"({"kind":"ConfigUnreadable","message":"Claude's \"config\"\nis broken","at":"2024-03-01T06:00:00Z"})"},
        {AppError::not_signed_in(), R"({"kind":"NotSignedIn","message":"Not signed in","at":"2024-03-01T06:00:00Z"})"},
        {AppError::database("bad \xFF byte"),
         "{\"kind\":\"Database\",\"message\":\"Database error: bad \xEF\xBF\xBD "
         "byte\",\"at\":\"2024-03-01T06:00:00Z\"}"},
    };
    for (const auto& [error, expected] : cases) {
        EXPECT_EQ(last_error_json(error, "2024-03-01T06:00:00Z"), expected);
    }
}

}  // namespace
}  // namespace kestova::db
