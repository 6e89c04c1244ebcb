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
