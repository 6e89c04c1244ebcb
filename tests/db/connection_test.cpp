/*
 * Runs connections, statements, rows and transactions against a real SQLite file in a temporary
 * directory. The fixture gives each test a fresh database with an empty table whose columns have
 * no declared type, so values keep the storage class they were bound with. A statement is
 * prepared, bound, stepped and then read through row(); step() gives true for a row, false at the
 * end and an error on failure.
 */
#include "db/connection.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace kestova::db {
namespace {

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = Connection::open(dir / "test.db", Connection::Mode::ReadWrite);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // `connection` without checking it.
        ASSERT_TRUE(opened) << opened.error().message();
        connection.emplace(std::move(*opened));
        ASSERT_TRUE(connection->execute("CREATE TABLE t (a, b, c)"));
    }

    std::int64_t count_rows() {
        auto statement = connection->prepare("SELECT count(*) FROM t");
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void.
        // value_or(false) makes a failed step fail the check just like a missing row.
        EXPECT_TRUE(statement && statement->step().value_or(false));
        return std::get<std::int64_t>(statement->row().value(0).value());
    }

    // Declared before `connection`: members are destroyed in reverse order, so the connection is
    // gone before the directory's destructor runs.
    testing::TempDir dir;
    std::optional<Connection> connection;
};

TEST_F(ConnectionTest, BindAllRefusesAValueCountThatDiffersFromTheParameters) {
    const std::vector<SqlValue> two{std::int64_t{1}, std::int64_t{2}};
    const std::vector<SqlValue> four{std::int64_t{1}, std::int64_t{2}, std::int64_t{3}, std::int64_t{4}};
    // One value too few and one too many for three placeholders; both counts must appear in the
    // message. The statements are not run, so the table stays empty.
    for (const auto* values : {&two, &four}) {
        auto statement = connection->prepare("INSERT INTO t VALUES (?, ?, ?)");
        ASSERT_TRUE(statement);
        auto bound = statement->bind_all(*values);
        ASSERT_FALSE(bound);
        EXPECT_EQ(bound.error().kind(), AppError::Kind::Database);
        EXPECT_EQ(bound.error().text(),
                  "wrong number of parameters: the statement has 3, " + std::to_string(values->size()) + " were given");
    }
    EXPECT_EQ(count_rows(), 0);
}

TEST_F(ConnectionTest, ValuesOfEveryKindRoundTrip) {
    // The integer is -(2^53 + 1), which no double holds exactly, so a detour through floating
    // point would change it.
    const std::vector<SqlValue> values{SqlValue(), std::int64_t{-9007199254740993}, 2.5};
    // The blob begins with a zero byte, so reading it as a terminated string would lose its
    // content.
    const std::vector<SqlValue> more{std::string("h\xC3\xA9llo"), Blob{0, 1, 255}, std::int64_t{0}};
    for (const auto* row : {&values, &more}) {
        auto insert = connection->prepare("INSERT INTO t VALUES (?1, ?2, ?3)");
        ASSERT_TRUE(insert && insert->bind_all(*row) && insert->run());
    }
    auto select = connection->prepare("SELECT a, b, c FROM t ORDER BY rowid");
    ASSERT_TRUE(select);
    for (const auto* row : {&values, &more}) {
        ASSERT_TRUE(select->step().value_or(false));
        for (int i = 0; i < 3; ++i) {
            auto value = select->row().value(i);
            ASSERT_TRUE(value) << value.error().message();
            EXPECT_EQ(*value, (*row)[static_cast<std::size_t>(i)]) << "column " << i;
        }
    }
    // value_or(true) turns a failed step into a mismatch, so an error can't pass for the end of
    // the rows.
    EXPECT_EQ(select->step().value_or(true), false);
}

// The typed reads by name: what each stored kind gives for each expected kind.
TEST_F(ConnectionTest, TypedReadsAcceptOnlyTheirKind) {
    ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (NULL, 42, 1.5); INSERT INTO t VALUES ('x', x'00', 7)"));
    // Each alias names the kinds its column holds in the first and the second row, in that order.
    auto select = connection->prepare(
        "SELECT a AS null_or_text, b AS integer_or_blob, c AS real_or_integer FROM t "
        "ORDER BY rowid");
    ASSERT_TRUE(select);

    ASSERT_TRUE(select->step().value_or(false));
    Row row = select->row();
    // NULL satisfies each optional read as nullopt, whatever kind is expected, while the plain
    // text() below needs a value.
    EXPECT_EQ(row.optional_text("null_or_text").value(), std::nullopt);
    EXPECT_EQ(row.optional_integer("null_or_text").value(), std::nullopt);
    EXPECT_EQ(row.optional_real("null_or_text").value(), std::nullopt);
    EXPECT_FALSE(row.text("null_or_text"));
    EXPECT_EQ(row.optional_integer("integer_or_blob").value(), 42);
    // An integer may be read as a real, 42 as 42.0, but not the other way: the 1.5 below is
    // refused as an integer.
    EXPECT_EQ(row.optional_real("integer_or_blob").value(), 42.0);
    EXPECT_FALSE(row.optional_text("integer_or_blob"));
    EXPECT_EQ(row.optional_real("real_or_integer").value(), 1.5);
    EXPECT_FALSE(row.optional_integer("real_or_integer"));
    EXPECT_FALSE(row.optional_text("real_or_integer"));

    ASSERT_TRUE(select->step().value_or(false));
    row = select->row();
    EXPECT_EQ(row.text("null_or_text").value(), "x");
    EXPECT_FALSE(row.optional_integer("null_or_text"));
    EXPECT_FALSE(row.optional_real("null_or_text"));
    EXPECT_FALSE(row.optional_text("integer_or_blob"));
    EXPECT_FALSE(row.optional_integer("integer_or_blob"));
    EXPECT_FALSE(row.optional_real("integer_or_blob"));

    auto missing = row.optional_text("no_such");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Database error: no such column in the result: no_such");
}

TEST_F(ConnectionTest, NamesAreFoundInAnyOrder) {
    ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (1, 2, 3)"));
    auto select = connection->prepare("SELECT a, b, c FROM t");
    ASSERT_TRUE(select && select->step().value_or(false));
    const Row row = select->row();
    // The names jump back, repeat and move forward, so the lookup can't rely on columns being read
    // from left to right.
    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::int64_t>>{
             {"c", 3}, {"a", 1}, {"b", 2}, {"b", 2}, {"a", 1}, {"c", 3}}) {
        EXPECT_EQ(row.optional_integer(name).value(), expected) << name;
    }
}

TEST_F(ConnectionTest, InvalidUtf8TextIsAnError) {
    const std::vector<std::string> broken{"\xC3", "\xC0\xAF", "\xED\xA0\x80", "ok\xFF", "\xF4\x90\x80\x80"};
    for (const auto& text : broken) {
        auto insert = connection->prepare("INSERT INTO t (a) VALUES (?1)");
        // SQLite stores text without checking its encoding, so these inserts succeed and the error
        // appears only when the value is read.
        ASSERT_TRUE(insert && insert->bind(1, text) && insert->run());
    }
    auto select = connection->prepare("SELECT a FROM t");
    ASSERT_TRUE(select);
    std::size_t rows = 0;
    for (;;) {
        auto stepped = select->step();
        ASSERT_TRUE(stepped) << stepped.error().message();
        if (!*stepped) break;
        ++rows;
        EXPECT_FALSE(select->row().optional_text("a"));
        EXPECT_FALSE(select->row().value(0));
    }
    // Without this count the test would also pass if the loop saw no rows at all.
    EXPECT_EQ(rows, broken.size());
}

TEST_F(ConnectionTest, ErrorsCarrySqlitesMessage) {
    auto bad = connection->prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "Database error: near \"SELEC\": syntax error");

    // SQLite compiles blanks and comments to no statement without reporting an error; here that
    // has to come back as a Database error.
    auto empty = connection->prepare("  -- nothing here\n");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind(), AppError::Kind::Database);

    auto failed = connection->execute("INSERT INTO missing VALUES (1)");
    ASSERT_FALSE(failed);
    // text() is the bare SQLite message; message() puts "Database error: " before it, as in the
    // first check.
    EXPECT_EQ(failed.error().text(), "no such table: missing");
}

TEST_F(ConnectionTest, ResetStatementRunsAgainKeepingItsBindings) {
    auto insert = connection->prepare("INSERT INTO t (a, b) VALUES (?1, ?2)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind_all(std::vector<SqlValue>{std::int64_t{1}, std::string("one")}) && insert->run());
    insert->reset();
    // Only the first parameter is bound again, so "one" in the second row can come only from the
    // binding made before reset().
    ASSERT_TRUE(insert->bind(1, std::int64_t{2}) && insert->run());
    auto select = connection->prepare("SELECT a, b FROM t ORDER BY a");
    ASSERT_TRUE(select && select->step().value_or(false));
    EXPECT_EQ(select->row().value(1).value(), SqlValue(std::string("one")));
    ASSERT_TRUE(select->step().value_or(false));
    EXPECT_EQ(select->row().value(0).value(), SqlValue(std::int64_t{2}));
    EXPECT_EQ(select->row().value(1).value(), SqlValue(std::string("one")));
}

TEST_F(ConnectionTest, ReadOnlyStatementsAreRecognised) {
    EXPECT_TRUE(connection->prepare("SELECT * FROM t")->is_read_only());
    EXPECT_FALSE(connection->prepare("DELETE FROM t")->is_read_only());
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted) {
    {
        // The block ends the transaction before the count. count_rows uses the same connection and
        // would see the uncommitted row if the destructor did not roll back.
        auto transaction = Transaction::begin(*connection);
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (1, 2, 3)"));
    }
    EXPECT_EQ(count_rows(), 0);
    {
        auto transaction = Transaction::begin(*connection, "BEGIN DEFERRED");
        ASSERT_TRUE(transaction);
        ASSERT_TRUE(connection->execute("INSERT INTO t VALUES (1, 2, 3)"));
        // After a commit the destructor at the end of the block must leave the row in place.
        ASSERT_TRUE(transaction->commit());
    }
    EXPECT_EQ(count_rows(), 1);
}

TEST(ConnectionOpen, MissingFileIsNotCreatedByAReadOnlyOpen) {
    testing::TempDir dir;
    auto opened = Connection::open(dir / "absent.db", Connection::Mode::ReadOnly);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "unable to open database file");
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.db"));
}

}  // namespace
}  // namespace kestova::db
