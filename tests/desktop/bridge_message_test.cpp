/*
 * Pins down what parse_bridge_message makes of one message text: a request holding id, cmd and
 * args, or an error holding a reason and, if one could be read, the id. That optional id decides
 * whether a sender can be answered at all, so the faults are checked as a table of text, expected
 * id and start of reason.
 */
#include "desktop/shell/bridge_message.hpp"

#include <gtest/gtest.h>

namespace kestova::desktop::shell {
namespace {

TEST(BridgeMessage, ReadsIdCommandAndArguments) {
    const auto request =
        parse_bridge_message(R"({"id":7,"cmd":"list_activities","args":{"start":"2025-01-01","limit":20}})");
    ASSERT_TRUE(request.has_value()) << request.error().reason;
    EXPECT_EQ(request->id, 7);
    EXPECT_EQ(request->cmd, "list_activities");
    EXPECT_EQ(core::to_compact_json(request->args), R"({"start":"2025-01-01","limit":20})");
}

TEST(BridgeMessage, FaultsAreDroppedOrAnsweredByWhetherTheIdCanBeRead) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> id;  // none: dropped
        const char* reason;
    };
    // Ids run from 1 to 9007199254740991, which is 2^53 - 1, the last integer before doubles start
    // to skip values; one more is refused like 0 or 1.5. A missing cmd or args gets the same
    // reason as one of the wrong type.
    const Case cases[] = {
        {"not json", std::nullopt, "the message is not JSON"},
        {R"(["id",1])", std::nullopt, "the message is not a JSON object"},
        {R"({"cmd":"sync_now","args":{}})", std::nullopt, "the message has no positive integer id"},
        {R"({"id":"1","cmd":"sync_now","args":{}})", std::nullopt, "the message has no positive integer id"},
        {R"({"id":1.5,"cmd":"sync_now","args":{}})", std::nullopt, "the message has no positive integer id"},
        {R"({"id":0,"cmd":"sync_now","args":{}})", std::nullopt, "the message has no positive integer id"},
        {R"({"id":-3,"cmd":"sync_now","args":{}})", std::nullopt, "the message has no positive integer id"},
        {R"({"id":9007199254740992,"cmd":"sync_now","args":{}})", std::nullopt,
         "the message has no positive integer id"},
        {R"({"id":9007199254740991,"cmd":7,"args":{}})", 9007199254740991, "invalid message: cmd must be a string"},
        {R"({"id":4,"args":{}})", 4, "invalid message: cmd must be a string"},
        {R"({"id":5,"cmd":"sync_now"})", 5, "invalid message: args must be an object"},
        {R"({"id":6,"cmd":"sync_now","args":[]})", 6, "invalid message: args must be an object"},
        {R"({"id":8,"cmd":"sync_now","args":null})", 8, "invalid message: args must be an object"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_bridge_message(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error().id, c.id) << c.text;
        // Compares the beginning alone, so a reason may go on with further detail after the listed
        // text.
        EXPECT_TRUE(parsed.error().reason.starts_with(c.reason)) << c.text << ": " << parsed.error().reason;
    }
}

}  // namespace
}  // namespace kestova::desktop::shell
