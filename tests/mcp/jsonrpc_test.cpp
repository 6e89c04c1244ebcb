/*
 * Covers both ends of the line protocol: read_message turns one line into a Request, Notification,
 * Response or Malformed, and result_line and error_line write the answers. A Malformed holds the
 * id to answer with as well as the error, so the reply can be written without going back to the
 * line. No server or database takes part.
 */
#include "mcp/jsonrpc.hpp"

#include <gtest/gtest.h>

namespace kestova::mcp {
namespace {

TEST(ReadMessage, SortsLinesIntoMessages) {
    auto request = read_message(R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"cursor":"x"}})");
    ASSERT_TRUE(std::holds_alternative<Request>(request));
    EXPECT_EQ(std::get<Request>(request).id, 3);
    EXPECT_EQ(std::get<Request>(request).method, "tools/list");
    EXPECT_EQ(std::get<Request>(request).params.at("cursor"), "x");

    auto named = read_message(R"({"jsonrpc":"2.0","id":"a-1","method":"ping"})");
    ASSERT_TRUE(std::holds_alternative<Request>(named));
    // An id keeps its JSON type, number or string, so the reply can repeat it unchanged.
    EXPECT_EQ(std::get<Request>(named).id, "a-1");
    // Params that are left out read as null, not as an empty object.
    EXPECT_TRUE(std::get<Request>(named).params.is_null());

    // A method without an id makes a notification. A message with a result or an error in place of
    // the method is a response.
    EXPECT_TRUE(std::holds_alternative<Notification>(
        read_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")));
    EXPECT_TRUE(std::holds_alternative<Response>(read_message(R"({"jsonrpc":"2.0","id":1,"result":{}})")));
    EXPECT_TRUE(
        std::holds_alternative<Response>(read_message(R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"m"}})")));
}

TEST(ReadMessage, AnswersWhatIsNotAMessage) {
    // A string or integer id is repeated in the answer even when another field is wrong, so the
    // sender can match the two. A null, fractional or object id is refused and answered with null;
    // a null id does not turn the message into a notification. Params of the wrong type are
    // -32602, the other cases -32600.
    const struct {
        std::string line;
        Json id;
        std::int32_t code;
        const char* message;
    } cases[] = {
        {"[]", nullptr, -32600, "Invalid request: batches are not supported"},
        {"42", nullptr, -32600, "Invalid request: a message is a JSON object"},
        {R"("ping")", nullptr, -32600, "Invalid request: a message is a JSON object"},
        {R"({"id":1,"method":"ping"})", 1, -32600, "Invalid request: jsonrpc must be \"2.0\""},
        {R"({"jsonrpc":"1.0","id":"x","method":"ping"})", "x", -32600, "Invalid request: jsonrpc must be \"2.0\""},
        {R"({"jsonrpc":"2.0","id":1})", 1, -32600, "Invalid request: no method"},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", 1, -32600, "Invalid request: method must be a string"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", nullptr, -32600,
         "Invalid request: id must be a string or an integer"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", nullptr, -32600,
         "Invalid request: id must be a string or an integer"},
        {R"({"jsonrpc":"2.0","id":{},"method":"ping"})", nullptr, -32600,
         "Invalid request: id must be a string or an integer"},
        {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":[1]})", 4, -32602,
         "Invalid params: params must be an object"},
        {R"({"jsonrpc":"2.0","id":4,"method":"ping","params":"x"})", 4, -32602,
         "Invalid params: params must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto message = read_message(c.line);
        ASSERT_TRUE(std::holds_alternative<Malformed>(message));
        const auto& bad = std::get<Malformed>(message);
        EXPECT_EQ(bad.id, c.id);
        EXPECT_EQ(bad.error, (McpError{c.code, c.message}));
    }
}

TEST(ReadMessage, LinesThatAreNoJsonTextAreParseErrors) {
    // The brackets balance, so this is well-formed JSON, yet it must be refused for its 100,000
    // levels. Code that recursed once per level could run out of stack on it.
    const std::string deep = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"x":)" +
                             std::string(100'000, '[') + std::string(100'000, ']') + "}}";
    // The other lines are an object cut short, extra text after a complete object, bytes that are
    // not UTF-8 inside and outside a string, and an empty line.
    for (const std::string& line : {std::string("{"), std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)"),
                                    std::string("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xff\"}"),
                                    std::string("\xc3\x28"), std::string(""), deep}) {
        // The deep line is over 200,000 characters long, so the trace shows only the start.
        SCOPED_TRACE(line.substr(0, 60));
        auto message = read_message(line);
        ASSERT_TRUE(std::holds_alternative<Malformed>(message));
        const auto& bad = std::get<Malformed>(message);
        // The id is null even where the line shows an id of 1: nothing is taken from a line that
        // does not parse.
        EXPECT_EQ(bad.id, nullptr);
        EXPECT_EQ(bad.error.code, -32700);
        EXPECT_TRUE(bad.error.message.starts_with("Parse error: ")) << bad.error.message;
    }
}

TEST(ResponseLines, AreCompactAndCarryNoData) {
    // Keys stay in the order given, b before a, 1.0 keeps its point, and é is written as it is,
    // not as an escape.
    EXPECT_EQ(result_line(7, Json{{"b", 1.0}, {"a", "é"}}), R"({"jsonrpc":"2.0","id":7,"result":{"b":1.0,"a":"é"}})");
    EXPECT_EQ(error_line("x", McpError{-32602, "tool not found"}),
              R"({"jsonrpc":"2.0","id":"x","error":{"code":-32602,"message":"tool not found"}})");
    // Invalid UTF-8 in a message never breaks the line.
    EXPECT_EQ(error_line(nullptr, McpError{-32603, "bad \xff"}),
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32603,\"message\":\"bad \xef\xbf\xbd\"}}");
}

}  // namespace
}  // namespace kestova::mcp
