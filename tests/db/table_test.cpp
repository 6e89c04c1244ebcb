#include "db/table.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "temp_store.hpp"

namespace kestova::db {
namespace {

// One field of every kind, over a table of the test's own.
struct Sample {
    std::string key;
    std::int64_t number = 0;
    std::optional<std::string> note, span;
    std::optional<std::int64_t> span_seconds;
    std::optional<std::int64_t> count;
    std::optional<double> level;
    std::optional<std::string> first, second;
    std::array<std::optional<std::int64_t>, 2> parts;
    std::string raw;
};

constexpr auto sample_fields = std::tuple{
    column("key", &Sample::key),
    column("number", &Sample::number),
    column("note", "\"note\"", &Sample::note),
    column("span", &Sample::span),
    seconds("span_seconds", &Sample::span_seconds, &Sample::span),
    column("count", &Sample::count),
    column("level", &Sample::level),
    column("first", &Sample::first),
    column("second", &Sample::second),
    seconds("parts", &Sample::parts, &Sample::first, &Sample::second),
    raw_json(&Sample::raw),
};

class TableTest : public TempStore {
protected:
    void SetUp() override {
        TempStore::SetUp();
        ASSERT_TRUE(db->execute(
            "CREATE TABLE sample (key TEXT PRIMARY KEY, number INTEGER NOT NULL, note TEXT, span TEXT, count INTEGER, "
            "level REAL, first TEXT, second TEXT, raw_json TEXT NOT NULL)"));
    }

    Result<std::vector<Sample>> read_all(std::string_view columns = select_list<sample_fields>()) {
        const auto sql = fmt::format("SELECT {} FROM sample ORDER BY key", columns);
        return collect_rows<Sample>(*db, sql, {},
                                    [](const Row& row) { return read_fields<Sample>(sample_fields, row); });
    }
};

Sample full_sample() {
    return {"k1", 7, "a note", "01:02:03", {}, 3, 2.5, "00:00:10", "bad", {}, R"({"from":"garmin"})"};
}

TEST_F(TableTest, SelectListsTheStoredColumnsByTheirSelectSpelling) {
    EXPECT_EQ(select_list<sample_fields>(), "key, number, \"note\", span, count, level, first, second");
}

TEST_F(TableTest, ARecordReadsBackWithItsSecondsAndWithoutItsRawJson) {
    ASSERT_TRUE(upsert<sample_fields>(*db, "sample", full_sample()));
    auto rows = read_all();
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    const Sample& row = rows->front();
    EXPECT_EQ(row.key, "k1");
    EXPECT_EQ(row.number, 7);
    EXPECT_EQ(row.note, "a note");
    EXPECT_EQ(row.span_seconds, 3723);
    EXPECT_EQ(row.count, 3);
    EXPECT_EQ(row.level, 2.5);
    EXPECT_EQ(row.parts, (std::array<std::optional<std::int64_t>, 2>{10, std::nullopt}));
    EXPECT_EQ(row.raw, "");

    auto stored = db->prepare("SELECT raw_json FROM sample");
    ASSERT_TRUE(stored && stored->step().value_or(false));
    EXPECT_EQ(stored->row().text("raw_json").value(), R"({"from":"garmin"})");
}

TEST_F(TableTest, AnUpsertReplacesEveryColumnButTheKey) {
    ASSERT_TRUE(upsert<sample_fields>(*db, "sample", full_sample()));
    Sample bare;
    bare.key = "k1";
    bare.number = 8;
    bare.raw = "{}";
    ASSERT_TRUE(upsert<sample_fields>(*db, "sample", bare));
    auto rows = read_all();
    ASSERT_TRUE(rows) << rows.error().message();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->front().number, 8);
    EXPECT_EQ(rows->front().note, std::nullopt);
    EXPECT_EQ(rows->front().level, std::nullopt);
    EXPECT_EQ(rows->front().span_seconds, std::nullopt);
}

TEST_F(TableTest, AValueOfAnotherKindFailsTheRead) {
    struct Case {
        const char* insert;
        const char* error;
    };
    const Case cases[] = {
        {"INSERT INTO sample (key, number, count, raw_json) VALUES ('k', 1, 2.5, '{}')",
         "invalid column type real at index 4, name count (expected integer)"},
        {"INSERT INTO sample (key, number, note, raw_json) VALUES ('k', 1, x'00', '{}')",
         "invalid column type blob at index 2, name note (expected text)"},
        {"INSERT INTO sample (key, number, level, raw_json) VALUES ('k', 1, 'high', '{}')",
         "invalid column type text at index 5, name level (expected real)"},
        {"INSERT INTO sample (key, number, raw_json) VALUES (NULL, 1, '{}')",
         "invalid column type null at index 0, name key (expected text)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(db->execute("DELETE FROM sample"));
        ASSERT_TRUE(db->execute(c.insert));
        auto rows = read_all();
        ASSERT_FALSE(rows) << c.insert;
        EXPECT_EQ(rows.error().text(), c.error);
    }
    // An integer in a real column reads as a real.
    ASSERT_TRUE(db->execute("UPDATE sample SET key = 'k', level = 5"));
    EXPECT_EQ(read_all().value().front().level, 5.0);
}

TEST_F(TableTest, ARequiredIntegerOrAMissingColumnFailsTheRead) {
    ASSERT_TRUE(upsert<sample_fields>(*db, "sample", full_sample()));
    auto null_number = read_all("key, NULL AS number, \"note\", span, count, level, first, second");
    ASSERT_FALSE(null_number);
    EXPECT_EQ(null_number.error().text(), "invalid column type null at index 1, name number (expected integer)");
    auto missing = read_all("key, number, span, count, level, first, second");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "no such column in the result: note");
}

TEST(TableJson, FieldsInOrderWithoutRawJson) {
    Sample sample = full_sample();
    sample.span_seconds = 3723;
    sample.parts = {10, std::nullopt};
    sample.level = std::numeric_limits<double>::infinity();
    core::JsonWriter out;
    write_fields(out, sample_fields, sample);
    EXPECT_EQ(out.text(), R"({"key":"k1","number":7,"note":"a note","span":"01:02:03","span_seconds":3723,"count":3,)"
                          R"("level":null,"first":"00:00:10","second":"bad","parts":[10,null]})");

    // A replaced value keeps its key's place.
    core::JsonWriter replaced;
    write_fields(replaced, sample_fields, Sample{}, [](std::string_view key, core::JsonWriter& writer) {
        if (key != "count") return false;
        writer.key(key);
        writer.value("many");
        return true;
    });
    EXPECT_EQ(replaced.text(),
              R"({"key":"","number":0,"note":null,"span":null,"span_seconds":null,"count":"many","level":null,)"
              R"("first":null,"second":null,"parts":[null,null]})");
}

}  // namespace
}  // namespace kestova::db
