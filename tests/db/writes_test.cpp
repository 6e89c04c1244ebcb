/*
 * Exercises the write side of the store: upsert_row, upsert_activity, the sync_state functions and
 * last_error_json. The tests write through these functions and read the tables back with plain
 * SQL, so a mistake in a reader cannot hide one in a writer. Where the SQL text itself matters,
 * trace_statements() records what SQLite runs, from the call onward. Only the JSON test at the end
 * needs no store.
 */
#include "db/writes.hpp"

#include <sqlite3.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "temp_store.hpp"

namespace kestova::db {
namespace {

// Adds a statement trace to TempStore. The trace hook and the tests share one vector, traced,
// which SQLite fills while the tests hold a reference to it.
class WritesTest : public TempStore {
protected:
    // The text of every statement SQLite runs from here on.
    std::vector<std::string>& trace_statements() {
        // SQLITE_TRACE_STMT reports a statement when it starts to run. The address of traced goes
        // along as the context, because a lambda that captured it could not convert to the plain
        // function pointer SQLite takes.
        sqlite3_trace_v2(
            db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* context, void* statement, void*) {
                // sqlite3_sql returns the text as prepared, with ? in place of the bound values,
                // so the expected texts do not depend on the data.
                static_cast<std::vector<std::string>*>(context)->push_back(
                    sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
                return 0;
            },
            &traced);
        // Returned by reference, so statements run later show up in what the caller already holds.
        // A copy taken here would stay empty.
        return traced;
    }

    std::vector<std::vector<SqlValue>> rows(std::string_view sql) {
        auto statement = db->prepare(sql);
        // EXPECT records a failure without leaving the function. If the prepare failed, the loop
        // below is skipped and the result is empty.
        EXPECT_TRUE(statement) << sql;
        std::vector<std::vector<SqlValue>> result;
        while (statement) {
            auto stepped = statement->step();
            EXPECT_TRUE(stepped) << sql;
            // Stops at the end of the rows and also on a failed step, which would otherwise loop
            // without end.
            if (!stepped.value_or(false)) break;
            auto& row = result.emplace_back();
            for (int i = 0; i < statement->row().column_count(); ++i)
                row.push_back(statement->row().value(i).value());
        }
        return result;
    }

    std::vector<std::string> traced;
};

constexpr std::string_view resting_hr_columns[] = {"day", "resting_heart_rate", "raw_json"};

TEST_F(WritesTest, UpsertRowWritesItsStatementExactly) {
    // Tracing must start before the upsert. It also records the queries rows() makes, so a later
    // rows() call would raise the count.
    auto& statements = trace_statements();
    const std::vector<SqlValue> values{std::string("2024-03-01"), 52.0, std::string("{}")};
    ASSERT_TRUE(upsert_row(*db, "resting_hr", resting_hr_columns, values));
    ASSERT_EQ(statements.size(), 1u);
    // Column names are quoted, the table name is not, and the day appears only as the conflict
    // key, not in the SET list.
    EXPECT_EQ(statements[0],
              "INSERT INTO resting_hr (\"day\", \"resting_heart_rate\", \"raw_json\") VALUES (?, ?, ?) "
              "ON CONFLICT(\"day\") DO UPDATE SET \"resting_heart_rate\" = excluded.\"resting_heart_rate\", "
              "\"raw_json\" = excluded.\"raw_json\"");
}

TEST_F(WritesTest, AValueCountThatDiffersWritesNothing) {
    const std::vector<SqlValue> fewer{std::string("2024-03-01"), 52.0};
    const std::vector<SqlValue> more{std::string("2024-03-01"), 52.0, std::string("{}"), std::string("x")};
    // Both sides of the correct count of three are tried, with two values and with four. Too few
    // must not be filled up with NULL, and too many must not be cut off.
    for (const auto* values : {&fewer, &more}) {
        auto written = upsert_row(*db, "resting_hr", resting_hr_columns, *values);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), AppError::Kind::Database);
    }
    EXPECT_TRUE(rows("SELECT * FROM resting_hr").empty());
}

TEST_F(WritesTest, ConstraintFailuresAreDatabaseErrors) {
    // The count is right and the values bind, so this fails only when SQLite checks the row.
    auto written = upsert_row(*db, "resting_hr", resting_hr_columns,
                              std::vector<SqlValue>{std::string("March 1st"), 52.0, std::string("{}")});
    ASSERT_FALSE(written);
    // message() puts "Database error: " in front of SQLite's own text, which names the failed
    // CHECK expression, so a change to that expression in the schema changes this string.
    EXPECT_EQ(written.error().message(),
              "Database error: CHECK constraint failed: day GLOB "
              "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'");
}

// An activity with each field set, and no two values alike, so that a pair of swapped columns
// cannot go unnoticed. Give a new field a value of its own here and add it to the expected row in
// table order.
ActivityRecord full_activity() {
    ActivityRecord a;
    a.activity_id = "12345";
    a.name = "Morning Run";
    a.description = "easy";
    a.type = "running";
    a.laps = 3;
    a.sport = "RUNNING";
    a.sub_sport = "GENERIC";
    a.training_load = 80.5;
    a.training_effect = 3.1;
    a.anaerobic_training_effect = 1.2;
    a.start_time = "2024-03-01T06:00:00Z";
    a.stop_time = "2024-03-01T07:00:00Z";
    a.elapsed_time = "01:00:00";
    a.moving_time = "00:58:00";
    a.distance = 10000.0;
    a.calories = 700;
    a.avg_hr = 150;
    a.max_hr = 175;
    a.avg_rr = 30.5;
    a.max_rr = 40.5;
    a.avg_cadence = 170;
    a.max_cadence = 190;
    a.avg_speed = 2.8;
    a.max_speed = 4.1;
    a.ascent = 120.0;
    a.descent = 119.0;
    a.max_temperature = 21.0;
    a.min_temperature = 12.0;
    a.start_lat = 52.1;
    a.start_long = 4.3;
    a.stop_lat = 52.2;
    a.stop_long = 4.4;
    a.hrz_1_time = "00:01:00";
    a.hrz_2_time = "00:02:00";
    a.hrz_3_time = "00:03:00";
    a.hrz_4_time = "00:04:00";
    a.hrz_5_time = "00:05:00";
    a.raw_json = "{\"activityId\":12345}";
    return a;
}

TEST_F(WritesTest, ActivityFieldsLandInTheirColumns) {
    ASSERT_TRUE(upsert_activity(*db, full_activity()));
    using S = std::string;
    using I = std::int64_t;
    // These follow the column order of the activities table, which is what SELECT * returns. The
    // SqlValue kind must match as well, so whole reals such as 120.0 stay reals and counts are
    // int64.
    const std::vector<SqlValue> expected{S("12345"),
                                         S("Morning Run"),
                                         S("easy"),
                                         S("running"),
                                         I{3},
                                         S("RUNNING"),
                                         S("GENERIC"),
                                         80.5,
                                         3.1,
                                         1.2,
                                         S("2024-03-01T06:00:00Z"),
                                         S("2024-03-01T07:00:00Z"),
                                         S("01:00:00"),
                                         S("00:58:00"),
                                         10000.0,
                                         I{700},
                                         I{150},
                                         I{175},
                                         30.5,
                                         40.5,
                                         I{170},
                                         I{190},
                                         2.8,
                                         4.1,
                                         120.0,
                                         119.0,
                                         21.0,
                                         12.0,
                                         52.1,
                                         4.3,
                                         52.2,
                                         4.4,
                                         S("00:01:00"),
                                         S("00:02:00"),
                                         S("00:03:00"),
                                         S("00:04:00"),
                                         S("00:05:00"),
                                         S("{\"activityId\":12345}")};
    // Comparing the whole result also proves that exactly one row was written.
    EXPECT_EQ(rows("SELECT * FROM activities"), std::vector<std::vector<SqlValue>>{expected});
}

// Laps go when their activity is deleted, as the end of this test shows. The upsert must therefore
// update the row in place, since deleting and inserting it again could take the laps along.
TEST_F(WritesTest, UpdatingAnActivityKeepsItsLaps) {
    ASSERT_TRUE(upsert_activity(*db, full_activity()));
    ASSERT_TRUE(
        db->execute("INSERT INTO activity_laps (activity_id, lap, raw_json) VALUES ('12345', 0, '{}'), "
                    "('12345', 1, '{}')"));
    // Only three fields are set. The rest are empty, and the upsert writes them as such: the sport
    // "RUNNING" becomes NULL and is not kept from the earlier write.
    ActivityRecord renamed;
    renamed.activity_id = "12345";
    renamed.name = "Renamed";
    renamed.raw_json = "{}";
    ASSERT_TRUE(upsert_activity(*db, renamed));
    EXPECT_EQ(rows("SELECT name, sport FROM activities"),
              (std::vector<std::vector<SqlValue>>{{std::string("Renamed"), SqlValue()}}));
    // Both laps are still there after the activity was written a second time.
    EXPECT_EQ(rows("SELECT count(*) FROM activity_laps"), (std::vector<std::vector<SqlValue>>{{std::int64_t{2}}}));

    // Deleting the activity takes its laps along.
    ASSERT_TRUE(db->execute("DELETE FROM activities"));
    EXPECT_EQ(rows("SELECT count(*) FROM activity_laps"), (std::vector<std::vector<SqlValue>>{{std::int64_t{0}}}));
}

TEST_F(WritesTest, SyncStateStoresReplacesAndDeletes) {
    auto& statements = trace_statements();
    // A key that was never stored is a success holding an empty optional, which keeps "no value"
    // apart from a failed read.
    EXPECT_EQ(get_sync_state(*db, last_success_at_key).value(), std::nullopt);
    ASSERT_TRUE(upsert_sync_state(*db, last_error_key, "first", "2024-03-01T00:00:00Z"));
    // The same key again, with a new value and a new time: both must be replaced, and the table
    // must keep one row for it.
    ASSERT_TRUE(upsert_sync_state(*db, last_error_key, "second", "2024-03-02T00:00:00Z"));
    ASSERT_TRUE(upsert_sync_state(*db, owner_profile_id_key, "42", "2024-03-01T00:00:00Z"));
    EXPECT_EQ(get_sync_state(*db, last_error_key).value(), "second");
    EXPECT_EQ(rows("SELECT key, value, updated_at FROM sync_state ORDER BY key"),
              (std::vector<std::vector<SqlValue>>{
                  {std::string("last_error"), std::string("second"), std::string("2024-03-02T00:00:00Z")},
                  {std::string("owner_profile_id"), std::string("42"), std::string("2024-03-01T00:00:00Z")}}));

    ASSERT_TRUE(delete_sync_state(*db));
    // The second call finds nothing to delete and still succeeds, so callers need not check first.
    ASSERT_TRUE(delete_sync_state(*db));
    EXPECT_EQ(get_sync_state(*db, last_error_key).value(), std::nullopt);
    // The delete takes no key and removes the last error, but the owner's profile id must survive
    // it.
    EXPECT_EQ(get_sync_state(*db, owner_profile_id_key).value(), "42");

    // Entry 0 is the first get and entry 1 the first upsert, so these indexes depend on the order
    // of calls at the top of the test. The line break and the indent belong to the SQL text and
    // must match exactly.
    EXPECT_EQ(statements[1],
              "INSERT INTO sync_state (key, value, updated_at) VALUES (?1, ?2, ?3)\n"
              "         ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at");
    EXPECT_EQ(statements[0], "SELECT value FROM sync_state WHERE key = ?1");
    // Two calls gave two statements, so each call deletes by a single key. Counting spares the
    // test from knowing their positions among the traced queries.
    EXPECT_EQ(std::count(statements.begin(), statements.end(), "DELETE FROM sync_state WHERE key = ?1"), 2);
}

TEST_F(WritesTest, ASyncStateValueThatIsNotTextIsAnError) {
    // x'00' is a blob, which SQLite stores as it is even in a text column. The read must fail, as
    // an empty optional would look like a key that was never set.
    ASSERT_TRUE(db->execute("INSERT INTO sync_state VALUES ('last_success_at', x'00', 't')"));
    auto value = get_sync_state(*db, last_success_at_key);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().kind(), AppError::Kind::Database);
}

TEST(LastErrorJson, HoldsKindMessageAndTime) {
    // The cases differ in where the kind and message come from. The garmin error builds its
    // message from status and text, the connect error takes its kind from the caller, and the
    // database error adds a prefix. Quotes and line breaks must come out escaped. The byte \xFF is
    // not valid UTF-8 and is replaced by U+FFFD, whose bytes are EF BF BD.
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
        // The time is passed in, so the output does not depend on the clock.
        EXPECT_EQ(last_error_json(error, "2024-03-01T06:00:00Z"), expected);
    }
}

}  // namespace
}  // namespace kestova::db
