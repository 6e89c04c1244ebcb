#include "core/json.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace kestova::core {
namespace {

// A whole number keeps its ".0", so 61.0 stays recognisable as a real, while the exponent form
// "1e+300" gets no point. JSON has no infinity or NaN, hence null.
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

// "z" is set first and must be written first, so the object type has to keep insertion order
// instead of sorting its keys.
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

// {"k0000000":0,"k0000001":1,... for `keys` keys, without the closing brace; `values` replaces
// the values of some keys (JSON text by key number).
std::string wide_object(std::size_t keys, const std::map<std::size_t, std::string>& values = {}) {
    std::string text = "{";
    for (std::size_t i = 0; i < keys; ++i) {
        const auto value = values.find(i);
        text += fmt::format("{}\"k{:07}\":{}", i == 0 ? "" : ",", i,
                            value == values.end() ? std::to_string(i) : value->second);
    }
    return text;
}

TEST(ParseJson, RefusesDeepNestingInsteadOfOverflowingTheStack) {
    // The brackets balance, so the text is valid JSON and only its depth of one million can be the
    // ground for refusal. A depth of 100 must still parse.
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
    // A repeat far from the first occurrence, in an object wider than a short walk covers.
    EXPECT_EQ(parse_json_unique_keys(wide_object(1000) + R"(,"k0000003":1})").error(),
              AppError::invalid_input("a key occurs twice"));
    EXPECT_TRUE(parse_json_unique_keys(wide_object(1000) + "}"));
}

TEST(ParseJson, RepeatedKeyKeepsItsFirstPlaceAndTakesTheLastValue) {
    const struct {
        std::string text;
        std::string compact;
    } cases[] = {
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"a":{"x":[1]},"b":2,"a":[true]})", R"({"a":[true],"b":2})"},
        {R"({"o":{"c":1,"d":0,"c":{"e":[1,{"f":1,"f":null}]}}})", R"({"o":{"c":{"e":[1,{"f":null}]},"d":0}})"},
        {R"([{"a":1,"a":2},{"a":3}])", R"([{"a":2},{"a":3}])"},
        // Wider objects, where keys are found through an index: repeats of the first, a middle
        // and the last key, and a key repeated twice.
        {wide_object(40) + R"(,"k0000000":"first","k0000017":"middle","k0000039":"last","k0000017":"again"})",
         wide_object(40, {{0, R"("first")"}, {17, R"("again")"}, {39, R"("last")"}}) + "}"},
        {R"({"w":)" + wide_object(300) + R"(,"k0000299":{}},"k0000299":0})",
         R"({"w":)" + wide_object(300, {{299, "{}"}}) + R"(},"k0000299":0})"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_json(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(to_compact_json(*parsed), c.compact) << c.text;
        // Only a repeat in the top-level object is refused by the strict reader.
        const auto strict = parse_json_unique_keys(c.text);
        if (strict) {
            EXPECT_EQ(to_compact_json(*strict), c.compact) << c.text;
        }
    }
    EXPECT_FALSE(parse_json_unique_keys(cases[0].text));
    EXPECT_TRUE(parse_json_unique_keys(cases[2].text));
    EXPECT_TRUE(parse_json_unique_keys(cases[3].text));
    EXPECT_TRUE(parse_json_unique_keys(cases[5].text));
}

// Shapes whose parse used to cost the square of their size: one object of a million keys, and an
// array of two million objects (each object's end searched its parent). Each is read in full and
// in order; the ctest timeout (600 s in scripts/test) is the bound, which the old reader overran.
TEST(ParseJson, WideObjectsAndLongArraysOfObjectsAreReadInFull) {
    constexpr std::size_t keys = 1'000'000;
    const std::string object = wide_object(keys) + "}";
    const auto parsed = parse_json_unique_keys(object);
    ASSERT_TRUE(parsed) << parsed.error().text();
    ASSERT_EQ(parsed->size(), keys);
    EXPECT_EQ(to_compact_json(*parsed), object);
    // Lookups after the parse find the members where the text put them.
    EXPECT_EQ(parsed->at("k0999999"), 999999);
    EXPECT_EQ(parsed->begin().key(), "k0000000");

    constexpr std::size_t elements = 2'000'000;
    std::string array = "[";
    for (std::size_t i = 0; i < elements; ++i) {
        if (i > 0) array += ',';
        array += i % 2 == 0 ? "{}" : R"({"a":[]})";
    }
    array += "]";
    const auto list = parse_json(array);
    ASSERT_TRUE(list) << list.error().text();
    ASSERT_EQ(list->size(), elements);
    EXPECT_EQ(to_compact_json(*list), array);
}

}  // namespace
}  // namespace kestova::core
