/*
 * Runs small SELECT statements on a four-row table to pin down the helpers for single results.
 * first_row keeps three outcomes apart: an error, success without a row, and success with a row
 * whose values may be NULL. count_query reduces a result to one integer, and text_of accepts
 * nothing but text.
 */
#include "db/single_row.hpp"

#include <gtest/gtest.h>

#include "temp_store.hpp"

namespace kestova::db {
namespace {

class SingleRowTest : public TempStore {
protected:
    void SetUp() override {
        TempStore::SetUp();
        // v has no declared type, so SQLite keeps each value's own type and one column can hold
        // text, a real and NULL.
        ASSERT_TRUE(db->execute("CREATE TABLE t (k INTEGER, v)"));
        ASSERT_TRUE(db->execute("INSERT INTO t VALUES (1, 'one'), (2, 2.5), (3, NULL), (4, 'four')"));
    }
};

TEST_F(SingleRowTest, TheFirstRowComesBackWithEachValueAsStored) {
    using Values = std::vector<SqlValue>;
    // The last two cases differ: a plain SELECT that matches nothing has no row, while min and max
    // over nothing still give one row, of two NULLs.
    const struct {
        const char* sql;
        std::optional<SqlValue> parameter;  // ?1, when the statement has it
        std::optional<Values> row;
    } cases[] = {
        {"SELECT k, v FROM t WHERE k = ?1", {std::int64_t{1}}, Values{std::int64_t{1}, std::string("one")}},
        {"SELECT v, k FROM t WHERE k = ?1", {std::int64_t{2}}, Values{2.5, std::int64_t{2}}},
        {"SELECT v FROM t WHERE k = ?1", {std::int64_t{3}}, Values{SqlValue()}},
        {"SELECT k FROM t ORDER BY k DESC", std::nullopt, Values{std::int64_t{4}}},
        {"SELECT k FROM t WHERE k > ?1", {std::int64_t{9}}, std::nullopt},
        {"SELECT min(k), max(k) FROM t WHERE k > 9", std::nullopt, Values{SqlValue(), SqlValue()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        // A value may be passed only when the statement has ?1; the next test shows that a surplus
        // value fails.
        const auto row = c.parameter ? first_row(*db, c.sql, {*c.parameter}) : first_row(*db, c.sql);
        ASSERT_TRUE(row) << row.error().message();
        EXPECT_EQ(*row, c.row);
    }
}

TEST_F(SingleRowTest, StatementsThatCannotRunFail) {
    const Result<std::optional<std::vector<SqlValue>>> failed[] = {
        first_row(*db, "SELECT nothing FROM t"),
        first_row(*db, "SELECT k FROM t WHERE k = ?1"),  // a placeholder left unbound
        first_row(*db, "SELECT k FROM t", {std::int64_t{1}}),
    };
    for (const auto& row : failed) {
        ASSERT_FALSE(row);
        EXPECT_EQ(row.error().kind(), AppError::Kind::Database);
    }
    // The fallback to 0 does not cover errors: a missing table still fails.
    EXPECT_FALSE(count_query(*db, "SELECT count(*) FROM missing"));
}

TEST_F(SingleRowTest, ACountIsColumnZeroAsAnIntegerAndZeroOtherwise) {
    const struct {
        const char* sql;
        std::int64_t count;
    } cases[] = {
        {"SELECT count(*) FROM t", 4},      {"SELECT count(*) FROM t WHERE v IS NULL", 1},
        {"SELECT k FROM t WHERE k > 9", 0},  // no row
        {"SELECT v FROM t WHERE k = 1", 0},  // text
        {"SELECT v FROM t WHERE k = 2", 0},  // real
        {"SELECT v FROM t WHERE k = 3", 0},  // NULL
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(count_query(*db, c.sql).value(), c.count);
    }
}

TEST(TextOf, OnlyTextReadsAsText) {
    EXPECT_EQ(text_of(SqlValue(std::string("2024-03-01"))), "2024-03-01");
    EXPECT_EQ(text_of(SqlValue(std::string())), "");
    EXPECT_EQ(text_of(SqlValue()), std::nullopt);
    // A number is not formatted into digits.
    EXPECT_EQ(text_of(SqlValue(std::int64_t{20240301})), std::nullopt);
    EXPECT_EQ(text_of(SqlValue(2.5)), std::nullopt);
}

}  // namespace
}  // namespace kestova::db
