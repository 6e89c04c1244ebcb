/*
 * Checks upsert_row against the resting_hr table: the exact SQL it runs, its refusal of a value
 * count that does not match the columns, and how a constraint failure is reported.
 */
#include "db/table.hpp"

#include <gtest/gtest.h>

#include "support/statement_log.hpp"
#include "temp_store.hpp"

namespace kestova::db {
namespace {

class UpsertRowTest : public TempStore {};

constexpr std::string_view resting_hr_columns[] = {"day", "resting_heart_rate", "raw_json"};

TEST_F(UpsertRowTest, UpsertRowWritesItsStatementExactly) {
    testing::StatementLog log;
    // The log is attached after SetUp has opened the store, so it holds none of the opening
    // statements and the count below is 1.
    log.attach_to(db->handle());
    const std::vector<SqlValue> values{std::string("2024-03-01"), 52.0, std::string("{}")};
    ASSERT_TRUE(upsert_row(*db, "resting_hr", resting_hr_columns, values));
    const auto statements = log.statements();
    ASSERT_EQ(statements.size(), 1u);
    // The day is the conflict key and is therefore missing from the SET list. The other columns
    // take the new values through excluded.
    EXPECT_EQ(statements[0],
              "INSERT INTO resting_hr (\"day\", \"resting_heart_rate\", \"raw_json\") VALUES (?, ?, ?) "
              "ON CONFLICT(\"day\") DO UPDATE SET \"resting_heart_rate\" = excluded.\"resting_heart_rate\", "
              "\"raw_json\" = excluded.\"raw_json\"");
}

TEST_F(UpsertRowTest, AValueCountThatDiffersWritesNothing) {
    const std::vector<SqlValue> fewer{std::string("2024-03-01"), 52.0};
    const std::vector<SqlValue> more{std::string("2024-03-01"), 52.0, std::string("{}"), std::string("x")};
    // One value too few and one too many, against three columns.
    for (const auto* values : {&fewer, &more}) {
        auto written = upsert_row(*db, "resting_hr", resting_hr_columns, *values);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), AppError::Kind::Database);
    }
    // The error alone would not prove that nothing was stored, so the table is checked as well.
    EXPECT_TRUE(rows("SELECT * FROM resting_hr").empty());
}

TEST_F(UpsertRowTest, ConstraintFailuresAreDatabaseErrors) {
    // "March 1st" binds as ordinary text, and the schema's CHECK on the form of the day rejects it
    // when the statement runs.
    auto written = upsert_row(*db, "resting_hr", resting_hr_columns,
                              std::vector<SqlValue>{std::string("March 1st"), 52.0, std::string("{}")});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(),
              "Database error: CHECK constraint failed: day GLOB "
              "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'");
}

}  // namespace
}  // namespace kestova::db
