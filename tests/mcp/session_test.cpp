/*
 * Feeds single lines of JSON-RPC text to a Session and checks the answer line, or the lack of one,
 * with no transport involved. A session starts in Opening, moves to Serving with a valid
 * initialize, and goes to Failed when a request such as tools/list comes first. The protocol
 * version agreed on at initialize stays with the session and affects which methods it knows and
 * how results look.
 */
#include "mcp/session.hpp"

#include <gtest/gtest.h>

namespace kestova::mcp {
namespace {

std::string initialize_line(std::string_view version, int id = 1) {
    Json message = {{"jsonrpc", "2.0"},
                    {"id", id},
                    {"method", "initialize"},
                    {"params",
                     {{"protocolVersion", version},
                      {"capabilities", Json::object()},
                      {"clientInfo", {{"name", "test"}, {"version", "1.0"}}}}}};
    return core::to_compact_json(message);
}

// The server is declared before the session built from it, since members are constructed in that
// order. Its database path does not matter: no test here asks for stored data.
class SessionTest : public ::testing::Test {
protected:
    // A missing answer is recorded as a failure without ending the test, and the caller gets an
    // empty string.
    std::string answer(std::string_view line) {
        auto out = session.handle_line(line);
        EXPECT_TRUE(out) << "no answer to " << line;
        return out.value_or("");
    }

    McpServer server = mcp_tool_router(std::filesystem::path("/nonexistent/garmin.db"));
    Session session{server};
};

TEST_F(SessionTest, InitializeAnswersTheServerDescription) {
    // The full text is compared, so the order of the keys is fixed as well as their values.
    EXPECT_EQ(
        answer(initialize_line("2025-06-18")),
        R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-06-18","capabilities":{"resources":{},"tools":{}},)"
        R"("serverInfo":{"name":"Zuvaza VOV","version":"0.2.1"}}})");
    EXPECT_EQ(session.phase(), Session::Phase::Serving);
    EXPECT_EQ(session.peer_info().at("clientInfo").at("name"), "test");
}

TEST_F(SessionTest, NegotiatesTheProtocolVersion) {
    const struct {
        const char* requested;
        const char* answered;
    } cases[] = {
        {"2024-11-05", "2024-11-05"},
        {"2025-03-26", "2025-03-26"},
        {"2025-06-18", "2025-06-18"},
        {"2025-11-25", "2025-11-25"},
        {"2026-07-28", "2026-07-28"},
        // Unsupported: the newest revision that still opens with initialize.
        {"2024-10-07", "2025-11-25"},
        {"2099-01-01", "2025-11-25"},
        {"", "2025-11-25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // Each version gets a new session, so an earlier negotiation cannot influence the next.
        Session fresh(server);
        const auto line = fresh.handle_line(initialize_line(c.requested));
        ASSERT_TRUE(line);
        EXPECT_EQ(Json::parse(*line).at("result").at("protocolVersion"), c.answered);
        EXPECT_EQ(fresh.protocol_version(), c.answered);
    }
}

TEST_F(SessionTest, OpeningAnswersPingAndBadLinesAndWaitsForInitialize) {
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":"p","method":"ping"})"), R"({"jsonrpc":"2.0","id":"p","result":{}})");
    EXPECT_EQ(Json::parse(answer("not json")).at("error").at("code"), -32700);
    // A message without an id is a notification, and JSON-RPC forbids answering those.
    EXPECT_FALSE(session.handle_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{}})"));
    EXPECT_FALSE(session.handle_line("   "));
    // An initialize that cannot be read is answered and does not open the session.
    const auto bad =
        Json::parse(answer(R"({"jsonrpc":"2.0","id":2,"method":"initialize","params":{"protocolVersion":1}})"));
    EXPECT_EQ(bad.at("error").at("code"), -32602);
    EXPECT_EQ(bad.at("error").at("message"), "Invalid params: invalid type: integer `1`, expected a string");
    EXPECT_EQ(session.phase(), Session::Phase::Opening);

    answer(initialize_line("2025-06-18"));
    EXPECT_EQ(session.phase(), Session::Phase::Serving);
}

TEST_F(SessionTest, AnotherRequestBeforeInitializeFailsTheOpening) {
    const auto reply = Json::parse(answer(R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})"));
    EXPECT_EQ(reply.at("id"), 7);
    EXPECT_EQ(reply.at("error").at("code"), -32600);
    EXPECT_EQ(session.phase(), Session::Phase::Failed);
    EXPECT_EQ(session.failure(), R"(expected an initialize request, got the request "tools/list")");
    // Failed is final: even a valid initialize gets no answer now.
    EXPECT_FALSE(session.handle_line(initialize_line("2025-06-18")));
}

TEST_F(SessionTest, ServingAnswersRequestsAndIgnoresNotificationsAndResponses) {
    answer(initialize_line("2025-06-18"));
    EXPECT_FALSE(session.handle_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
    // An id with a result but no method is a response, so there is nothing to answer.
    EXPECT_FALSE(session.handle_line(R"({"jsonrpc":"2.0","id":5,"result":{}})"));
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":9,"method":"ping"})"), R"({"jsonrpc":"2.0","id":9,"result":{}})");
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":10,"method":"no/such"})"),
              R"({"jsonrpc":"2.0","id":10,"error":{"code":-32601,"message":"no/such"}})");
    // A second initialize is answered again.
    EXPECT_EQ(Json::parse(answer(initialize_line("2024-11-05", 11))).at("result").at("protocolVersion"), "2024-11-05");
}

TEST_F(SessionTest, TheStatelessRevisionDropsPingAndMarksResults) {
    answer(initialize_line("2026-07-28"));
    // The agreed version decides: ping, answered under 2025-06-18, is an unknown method here, and
    // the result below gains "resultType".
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"),
              R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"ping"}})");
    EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":2,"method":"prompts/list"})"),
              R"({"jsonrpc":"2.0","id":2,"result":{"prompts":[],"resultType":"complete"}})");
    EXPECT_EQ(Json::parse(answer(R"({"jsonrpc":"2.0","id":3,"method":"resources/read","params":{"uri":"x:"}})"))
                  .at("error")
                  .at("code"),
              -32602);
}

TEST_F(SessionTest, TooLongLineIsAnsweredWithAnInvalidRequest) {
    const auto reply = Json::parse(session.handle_too_long(20'000'000));
    // Only the byte count reaches the session, so the id of the request is unknown and JSON-RPC
    // calls for null.
    EXPECT_EQ(reply.at("id"), nullptr);
    EXPECT_EQ(reply.at("error").at("code"), -32600);
}

}  // namespace
}  // namespace kestova::mcp
