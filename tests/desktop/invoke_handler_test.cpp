/*
 * Calls commands by name as the page would and checks the layer between the invoke and the
 * command: argument errors, unknown names, the choice of thread and the single answer. Arguments
 * are read in order before a command does anything, so a rejected call leaves no event, request or
 * store behind. Some commands answer on the calling thread before the handler returns; others run
 * on a task and answer later. Most tests go through the harness, while call_directly uses the
 * handler itself to see that difference.
 */
#include "desktop/invoke_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "desktop/command_harness.hpp"

namespace kestova::desktop {
namespace {

using core::Json;
using testing::CommandHarness;

// One bad call: key is the argument the message blames, args is parsed as JSON, and detail is the
// part of the message after the last fixed words.
struct ArgumentCase {
    std::string command;
    std::string key;
    std::string args;  // JSON
    std::string detail;
};

TEST(InvokeHandler, ArgumentErrorsRejectWithTheIpcTextsAndRunNothing) {
    CommandHarness h;
    // Signed in first so that a sign_out which ran in spite of its bad argument would show in the
    // auth_status check at the end.
    h.sign_in();
    // Left open on purpose: each limit case adds its value and the closing brace.
    const std::string month = R"({"start":"2024-01-01","end":"2024-01-31","limit":)";
    const ArgumentCase cases[] = {
        {"sign_out", "deleteData", "{}", "command sign_out missing required key deleteData"},
        {"sign_out", "deleteData", R"({"delete_data":true})", "command sign_out missing required key deleteData"},
        {"sign_out", "deleteData", "[true]", "command sign_out missing required key deleteData"},
        {"sign_out", "deleteData", R"({"deleteData":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
        {"sign_out", "deleteData", R"({"deleteData":"a\"b\\c\nd\u0001"})",
         R"(invalid type: string "a\"b\\c\nd\u{1}", expected a boolean)"},
        {"sign_out", "deleteData", R"({"deleteData":null})", "invalid type: null, expected a boolean"},
        {"sign_out", "deleteData", R"({"deleteData":1})", "invalid type: integer `1`, expected a boolean"},
        {"sign_out", "deleteData", R"({"deleteData":0.5})", "invalid type: floating point `0.5`, expected a boolean"},
        {"sign_out", "deleteData", R"({"deleteData":[]})", "invalid type: sequence, expected a boolean"},
        {"sign_out", "deleteData", R"({"deleteData":{}})", "invalid type: map, expected a boolean"},
        {"get_sleep", "start", "{}", "command get_sleep missing required key start"},
        {"get_sleep", "end", R"({"start":"2024-01-01"})", "command get_sleep missing required key end"},
        {"get_heart", "start", R"({"start":20240101,"end":"2024-01-31"})",
         "invalid type: integer `20240101`, expected a string"},
        {"get_daily_summary", "end", R"({"start":"2024-01-01","end":null})", "invalid type: null, expected a string"},
        {"list_activities", "start", R"({"end":"2024-01-01"})", "command list_activities missing required key start"},
        // In order, and every argument before the days are checked.
        {"list_activities", "end", R"({"start":"2024-99-99","limit":-1})",
         "command list_activities missing required key end"},
        {"list_activities", "limit", month + "-1}", "invalid value: integer `-1`, expected u32"},
        {"list_activities", "limit", month + "1.5}", "invalid type: floating point `1.5`, expected u32"},
        {"list_activities", "limit", month + "20.0}", "invalid type: floating point `20.0`, expected u32"},
        {"list_activities", "limit", month + "4294967296}", "invalid value: integer `4294967296`, expected u32"},
        {"list_activities", "limit", month + "\"20\"}", R"(invalid type: string "20", expected u32)"},
        {"list_activities", "limit", month + "true}", "invalid type: boolean `true`, expected u32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args);
        const auto expected = fmt::format("invalid args `{}` for command `{}`: {}", c.key, c.command, c.detail);
        // These rejections are a plain JSON string and not an object with a kind, unlike the
        // errors a command itself reports.
        EXPECT_EQ(h.call(c.command, Json::parse(c.args)).text(), "rejected " + core::to_compact_json(Json(expected)));
    }
    EXPECT_TRUE(h.event_names().empty());
    EXPECT_EQ(h.call("auth_status").value["signed_in"], true) << "no sign-out ran";
    EXPECT_FALSE(std::filesystem::exists(h.db_path())) << "no read ran";
}

TEST(InvokeHandler, ALimitOfFourBillionIsStillAU32) {
    CommandHarness h;
    // 4294967295 is 2^32 - 1, the largest value a u32 holds and one below the refused case above.
    // The store is new, so the answer is empty.
    EXPECT_EQ(
        h.call("list_activities", {{"start", "2024-01-01"}, {"end", "2024-01-31"}, {"limit", 4294967295u}}).text(),
        "ok []");
}

TEST(InvokeHandler, UpdateHoldersIgnoresItsArguments) {
    CommandHarness h;
    // The second set holds a limit of -1, which list_activities would refuse, to show that the
    // arguments are not looked at.
    for (const Json& args : {Json::object(), Json{{"force", true}, {"limit", -1}}}) {
        const auto answer = h.call("update_holders", args);
        EXPECT_TRUE(answer.ok) << answer;
        EXPECT_TRUE(answer.value.is_boolean()) << answer;
    }
}

TEST(InvokeHandler, NamesMatchOnlyExactly) {
    CommandHarness h;
    // Near misses in case, spacing and length. The name with a null byte is built with an explicit
    // length of 9, because a conversion from the literal alone would stop after the eight letters
    // and give a valid name. The fw: name belongs to the framework operations and is unknown here.
    const std::vector<std::string> names = {"Sync_now",
                                            "sync_now ",
                                            " sync_now",
                                            "sync",
                                            "sync_now\n",
                                            std::string("sync_now\0", 9),
                                            "",
                                            "fw:app.version",
                                            "SIGN_OUT",
                                            "get_sleeps",
                                            "disconnect_claude_desktop_"};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        // The name is echoed as it was received, and the JSON encoding escapes the line break and
        // the null byte in it.
        EXPECT_EQ(h.call(name).text(), "rejected " + core::to_compact_json(Json("Command " + name + " not found")));
    }
    EXPECT_TRUE(h.event_names().empty()) << "no sync started";
    EXPECT_TRUE(h.server.requests().empty());
}

// Runs one invoke straight through the handler: whether it was answered before the handler
// returned, and on which thread.
struct DirectCall {
    bool handled = false;
    // True for a command that ran inline. For a spawned one it depends on timing, so do not test
    // it there.
    bool answered_on_return = false;
    std::future<std::thread::id> answer_thread;
};

DirectCall call_directly(CommandHarness& h, const std::string& command) {
    // Shared with the responder because a spawned command may answer after this function has
    // returned.
    auto promise = std::make_shared<std::promise<std::thread::id>>();
    DirectCall call;
    call.answer_thread = promise->get_future();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    Invoke invoke{command, Json::object(), Responder([promise, answered](bool, Json) {
                      answered->store(true);
                      promise->set_value(std::this_thread::get_id());
                  })};
    call.handled = invoke_handler(h.app, invoke);
    // Read straight after the handler returns, before anything waits for the answer.
    call.answered_on_return = answered->load();
    return call;
}

TEST(InvokeHandler, TheAiConnectionCommandsRejectWithTheirOwnKind) {
    CommandHarness h;
    // Must come before the folder below is created: while it is missing, the client counts as not
    // installed.
    EXPECT_EQ(h.call("disconnect_claude_desktop").value["kind"], "ClaudeNotInstalled");
    std::filesystem::create_directories(h.dir / "config" / "Claude");
    // The harness's executable does not exist: Claude Desktop could not start it.
    const auto refused = h.call("connect_claude_desktop");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value["kind"], "UnsuitableExe") << refused;
    const auto status = h.call("ai_connection_status");
    ASSERT_TRUE(status.ok) << status;
    // The refused connection must not have left an entry behind.
    EXPECT_EQ(status.value["claude"], Json::parse(R"({"kind":"NotConnected"})"));
    const auto snippet = h.call("mcp_client_snippet");
    ASSERT_TRUE(snippet.ok && snippet.value.is_string()) << snippet;
    EXPECT_NE(snippet.value.get<std::string>().find("--mcp-stdio"), std::string::npos);
}

TEST(InvokeHandler, InlineCommandsAnswerOnTheCallingThreadOthersOnATask) {
    CommandHarness h;
    // Some of these are rejected in a new harness, but a rejection is an answer too and must also
    // arrive inline.
    for (const char* command : {"auth_status", "mcp_client_snippet", "ai_connection_status", "connect_claude_desktop",
                                "disconnect_claude_desktop"}) {
        auto inline_call = call_directly(h, command);
        EXPECT_TRUE(inline_call.handled) << command;
        EXPECT_TRUE(inline_call.answered_on_return) << command;
        EXPECT_EQ(inline_call.answer_thread.get(), std::this_thread::get_id()) << command;
    }

    auto spawned = call_directly(h, "sync_status");
    EXPECT_TRUE(spawned.handled);
    // get waits for the task, so this needs no sleep.
    EXPECT_NE(spawned.answer_thread.get(), std::this_thread::get_id());
}

TEST(InvokeHandler, AnInlineCommandDoesNotWaitForASpawnedOne) {
    CommandHarness h;
    h.sign_in();
    h.server.set_social_profile({{"displayName", "jane"}, {"fullName", "Jane Runner"}, {"profileId", 1}});
    // Counts down from one, so the hook may pass this point once only; a second request for the
    // profile would take the latch below zero.
    std::latch fetching(1);
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the profile request open until release is set and lets other paths through.
    h.server.on_request([&](const fakes::RecordedRequest& request) {
        if (request.path != "/userprofile-service/socialProfile") return;
        fetching.count_down();
        released.wait();
    });
    auto profile = h.call_async("get_profile");
    fetching.wait();  // get_profile's task is in its request now
    // Release has not been set yet, so if this call had to wait for the spawned command the test
    // would hang here.
    EXPECT_EQ(h.call("auth_status").value["signed_in"], true);
    // A wait of zero seconds just looks: the profile must still be pending, or the call above
    // proved nothing.
    EXPECT_NE(profile.wait_for(std::chrono::seconds{0}), std::future_status::ready);
    release.set_value();
    EXPECT_EQ(profile.get().text(), R"(ok {"display_name":"jane","full_name":"Jane Runner"})");
}

TEST(InvokeHandler, ACommandThatThrowsIsAnsweredOnce) {
    CommandHarness h;
    // Makes opening a window throw, which start_login runs into.
    h.host->throw_on_open(true);
    EXPECT_EQ(h.call("start_login").text(), R"(rejected "command start_login failed: the window system went away")");
    // Drained before counting, so that a second answer still in the queue would be seen.
    h.host->drain();
    const auto timeline = h.host->timeline();
    EXPECT_EQ(std::count_if(timeline.begin(), timeline.end(),
                            [](const std::string& entry) { return entry.starts_with("answer"); }),
              1);
}

}  // namespace
}  // namespace kestova::desktop
