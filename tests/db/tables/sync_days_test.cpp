/*
 * Runs the sync_days SQL constants and query_provisional_days against a real store. The fixture's
 * store() writes a day through the upsert statement, and rows() binds parameters and turns results
 * into text, which lets the tests compare plain strings. The tests cover replacing a day's status,
 * finding final days in a range, the span and counts, and a day that cannot be read as text.
 */
#include "db/tables/sync_days.hpp"

#include <gtest/gtest.h>

#include "db/temp_store.hpp"

namespace kestova::db {
namespace {

class SyncDaysTest : public TempStore {
protected:
    // Every row of `sql` with `parameters` bound, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(std::string_view sql, std::vector<SqlValue> parameters = {}) {
        // This rows() hides the one in TempStore, which takes no parameters. It uses EXPECT and an
        // early return because the ASSERT macros work only in functions that return void.
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement) << sql;
        if (!statement) return {};
        EXPECT_TRUE(statement->bind_all(parameters)) << sql;
        std::vector<std::vector<std::string>> result;
        for (;;) {
            auto more = statement->step();
            EXPECT_TRUE(more) << sql;
            // The end of the rows and a failed step both leave the loop here. The failure has been
            // recorded by the line above, and the rows read so far are returned.
            if (!more.value_or(false)) return result;
            auto& row = result.emplace_back();
            for (int i = 0; i < statement->row().column_count(); ++i) {
                // The value needs a name of its own, since the two pointers below point into it
                // and must stay valid until the push_back.
                const auto value = statement->row().value(i).value();
                const auto* text = std::get_if<std::string>(&value);
                const auto* integer = std::get_if<std::int64_t>(&value);
                row.push_back(text ? *text : integer ? std::to_string(*integer) : "NULL");
            }
        }
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on and fails
    // at its own checks.
    void store(std::string day, std::string status, std::string fetched_at) {
        auto statement = db->prepare(sync_days_upsert_sql);
        ASSERT_TRUE(statement);
        // The order must match the statement's parameters: day, status, fetch time.
        const std::vector<SqlValue> values{std::move(day), std::move(status), std::move(fetched_at)};
        ASSERT_TRUE(statement->bind_all(values));
        ASSERT_TRUE(statement->run());
    }

    std::vector<std::string> final_between(std::string first, std::string last) {
        std::vector<std::string> days;
        for (const auto& row : rows(sync_days_final_between_sql, {std::move(first), std::move(last)}))
            days.push_back(row.at(0));
        return days;
    }
};

TEST_F(SyncDaysTest, AStatusWriteReplacesTheDaysStatusAndFetchTime) {
    store("2024-03-02", "provisional", "2024-03-02T08:00:00Z");
    // The same day is written again with a new status and time, so the table must end with two
    // rows and not three.
    store("2024-03-02", "final", "2024-03-04T08:00:00Z");
    store("2024-03-03", "provisional", "2024-03-04T08:00:00Z");
    EXPECT_EQ(rows("SELECT day, status, fetched_at FROM sync_days ORDER BY day"),
              (std::vector<std::vector<std::string>>{{"2024-03-02", "final", "2024-03-04T08:00:00Z"},
                                                     {"2024-03-03", "provisional", "2024-03-04T08:00:00Z"}}));
}

TEST_F(SyncDaysTest, FinalDaysOfARangeIncludeBothEnds) {
    store("2024-03-01", "final", "t");
    store("2024-03-02", "provisional", "t");
    store("2024-03-03", "final", "t");
    store("2024-03-05", "final", "t");
    // With both ends included, 03-02 to 03-03 finds 03-03 at its end, and 03-01 to 03-05 finds
    // both outer days. The last case has its ends reversed, which matches nothing and is no error.
    const struct {
        const char* first;
        const char* last;
        std::vector<std::string> days;
    } cases[] = {
        {"2024-03-01", "2024-03-05", {"2024-03-01", "2024-03-03", "2024-03-05"}},
        {"2024-03-02", "2024-03-03", {"2024-03-03"}},
        {"2024-03-02", "2024-03-02", {}},  // provisional only
        {"2024-03-04", "2024-03-04", {}},  // not stored
        {"2024-03-05", "2024-03-01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.last);
        auto days = final_between(c.first, c.last);
        // Sorting keeps the test from depending on the order in which the statement returns the
        // days.
        std::sort(days.begin(), days.end());
        EXPECT_EQ(days, c.days);
    }
}

TEST_F(SyncDaysTest, StatusReadersSeeTheStoredSpanAndTheProvisionalDays) {
    using Rows = std::vector<std::vector<std::string>>;
    // On an empty table the span still yields one row, with NULL for both ends, so a caller has to
    // handle NULL and not a missing row.
    EXPECT_EQ(rows(sync_days_span_sql), (Rows{{"NULL", "NULL"}}));
    EXPECT_EQ(rows(sync_days_count_sql), (Rows{{"0"}}));
    EXPECT_EQ(rows(sync_days_provisional_count_sql), (Rows{{"0"}}));
    EXPECT_EQ(query_provisional_days(*db).value(), std::vector<std::string>{});

    // The days go in out of order and across a month end. The span must come from the smallest and
    // largest day of either status, and the provisional days must come back oldest first.
    store("2024-03-06", "provisional", "t");
    store("2024-02-29", "final", "t");
    store("2024-03-05", "provisional", "t");
    store("2024-03-01", "provisional", "t");
    EXPECT_EQ(rows(sync_days_span_sql), (Rows{{"2024-02-29", "2024-03-06"}}));
    EXPECT_EQ(rows(sync_days_count_sql), (Rows{{"4"}}));
    EXPECT_EQ(rows(sync_days_provisional_count_sql), (Rows{{"3"}}));
    EXPECT_EQ(query_provisional_days(*db).value(),
              (std::vector<std::string>{"2024-03-01", "2024-03-05", "2024-03-06"}));
}

TEST_F(SyncDaysTest, AProvisionalDayThatIsNotTextFailsTheRead) {
    // The table is rebuilt without types or constraints, so that it accepts a NULL day.
    ASSERT_TRUE(db->execute("DROP TABLE sync_days"));
    ASSERT_TRUE(db->execute("CREATE TABLE sync_days (day, status, fetched_at)"));
    ASSERT_TRUE(
        db->execute("INSERT INTO sync_days VALUES ('2024-03-01', 'provisional', 't'), (NULL, 'provisional', 't')"));
    // The first row is readable, yet the single NULL day fails the whole read, and no partial list
    // is returned.
    const auto days = query_provisional_days(*db);
    ASSERT_FALSE(days);
    EXPECT_EQ(days.error().kind(), AppError::Kind::Database);
}

}  // namespace
}  // namespace kestova::db
