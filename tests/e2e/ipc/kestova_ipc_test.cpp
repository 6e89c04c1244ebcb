// kestova-ipc as a process: its usage errors, and the answer line of a command the invoke
// handler does not know, exactly as the page would be answered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/child_process.hpp"
#include "support/temp_dir.hpp"

namespace kestova {
namespace {

// Standard output and standard error are kept apart because the tests check that the answer
// appears on one and the usage text on the other.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Each call gets a new temporary home, and with XDG_DATA_HOME unset the data folder falls back to
// its default under HOME, so runs do not share files.
Outcome run(std::vector<std::string> args) {
    testing::TempDir home;
    testing::ScopedEnv home_env("HOME", home.path().string());
    testing::ScopedEnv data_env("XDG_DATA_HOME", std::nullopt);
    args.insert(args.begin(), KESTOVA_IPC);
    fakes::ChildProcess child(args);
    Outcome outcome;
    outcome.out = child.rest_of_output();
    while (auto line = child.next_error_line())
        outcome.err += *line + "\n";
    outcome.status = child.wait();
    return outcome;
}

TEST(KestovaIpc, UsageErrorsExitTwo) {
    // With the program path in front, the first two calls pass 1 and 4 arguments; then comes text
    // that does not parse, then an array and a number that parse but are not objects.
    const std::vector<std::vector<std::string>> calls = {
        {}, {"auth_status", "{}", "extra"}, {"auth_status", "not json"}, {"auth_status", "[]"}, {"auth_status", "7"}};
    for (const auto& call : calls) {
        const auto outcome = run(call);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("usage: kestova-ipc COMMAND [ARGS_JSON]"), std::string::npos) << outcome.err;
    }
}

TEST(KestovaIpc, UnknownCommandIsAnsweredAsThePageWouldBe) {
    // A rejection is still an answer, so the status is 0 and the error goes to standard output,
    // with or without arguments.
    for (const auto& call :
         {std::vector<std::string>{"Sync_now"}, std::vector<std::string>{"Sync_now", R"({"x":1})"}}) {
        const auto outcome = run(call);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, "{\"ok\":false,\"error\":\"Command Sync_now not found\"}\n");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
}  // namespace kestova
