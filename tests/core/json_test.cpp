#include "core/json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

TEST(CompactJson, RealsAreShortestWithAPointAndNonFiniteIsNull) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {61.0, "61.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e300, "1e+300"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_compact_json(Json(c.value)), c.text);
    }
}

TEST(CompactJson, KeepsKeyOrderAndWritesNoBlanks) {
    Json object = Json::object();
    object["z"] = 1;
    object["a"] = Json::array({true, nullptr, "x"});
    EXPECT_EQ(to_compact_json(object), R"({"z":1,"a":[true,null,"x"]})");
}

TEST(CompactJson, WritesWhatTheLibraryWouldWrite) {
    const Json values[] = {
        Json::parse(
            R"({"a":[1,-2,3.5,1e300,-0.0,1e-7,123456789012345678,18446744073709551615],"b":{"c":null,"d":true}})"),
        Json("quote \" backslash \\ slash / tab \t newline \n cr \r bell \x07 nul " + std::string(1, '\0') +
             " del \x7f"),
        Json("ünïcödé 日本 🙂 \u2028"),
        Json("bad \xff, cut \xe2\x82, lone \x80\x80, overlong \xc0\xaf, surrogate \xed\xa0\x80, end \xf0\x9f"),
        Json::array(),
        Json::object(),
        Json(0.1),
        Json(1e15),
        Json(1e16),
        Json(0.0001),
        Json(0.00001),
    };
    for (const Json& value : values) {
        EXPECT_EQ(to_compact_json(value), value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

TEST(JsonWriter, StreamsTheSameTextAsAValue) {
    JsonWriter writer;
    writer.begin_array();
    writer.begin_object();
    writer.member("day", "2024-03-01");
    writer.member("steps", std::optional<std::int64_t>(8123));
    writer.member("rhr", std::optional<std::int64_t>());
    writer.member("distance", 5000.0);
    writer.key("zones");
    writer.begin_array();
    writer.value(std::int64_t{1});
    writer.value(nullptr);
    writer.end_array();
    writer.end_object();
    writer.value(Json{{"k", false}});
    writer.end_array();
    EXPECT_EQ(writer.text(),
              R"([{"day":"2024-03-01","steps":8123,"rhr":null,"distance":5000.0,"zones":[1,null]},{"k":false}])");
}

TEST(ParseJson, SyntaxErrorIsInvalidInput) {
    const auto parsed = parse_json("{\"a\":");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind(), AppError::Kind::InvalidInput);
    EXPECT_TRUE(parse_json(R"({"a":[1,2]})").has_value());
}

}  // namespace
}  // namespace kestova::core

namespace kestova::core {
namespace {

TEST(ParseJson, RefusesDeepNestingInsteadOfOverflowingTheStack) {
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    EXPECT_EQ(parse_json(deep).error().kind(), AppError::Kind::InvalidInput);
    EXPECT_FALSE(parse_json_unique_keys(deep));
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(parse_json(fine));
}

TEST(ParseJsonUniqueKeys, RefusesATopLevelKeyGivenTwice) {
    EXPECT_TRUE(parse_json_unique_keys(R"({"a":1,"b":{"c":1,"c":2}})"));
    EXPECT_FALSE(parse_json_unique_keys(R"({"a":1,"a":1})"));
    EXPECT_FALSE(parse_json_unique_keys(R"({"a":1} x)"));
    EXPECT_TRUE(parse_json_unique_keys(R"([{"a":1,"a":2}])"));
}

}  // namespace
}  // namespace kestova::core
