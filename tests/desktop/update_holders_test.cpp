#include "desktop/update_holders.hpp"

#include <gtest/gtest.h>

#include "fakes/child_process.hpp"
#include "support/temp_dir.hpp"

namespace kestova::desktop {
namespace {

// The built executable, copied for each test: other tests may run the build's own file at the
// same time, so only the test's own children run its copy.
struct UpdateHolders : ::testing::Test {
    testing::TempDir dir;
    std::filesystem::path install(const std::string& folder) {
        std::filesystem::create_directory(dir / folder);
        const auto exe = dir / folder / "kestova";
        std::filesystem::copy_file(KESTOVA_EXE_PATH, exe);
        return exe;
    }
    const int self = getpid();
};

TEST_F(UpdateHolders, AnMcpServerOfTheSameExecutableHoldsIt) {
    const auto exe = install("app");
    EXPECT_EQ(find_update_holders_of(exe, self), false);
    // The MCP server an AI client starts: it waits on its standard input, which stays open.
    auto server = std::make_unique<fakes::ChildProcess>(std::vector<std::string>{exe.string(), "--mcp-stdio"});
    EXPECT_EQ(find_update_holders_of(exe, self), true);
    // The same file reached through a link is the same executable.
    std::filesystem::create_symlink(exe, dir / "kestova-link");
    EXPECT_EQ(find_update_holders_of(dir / "kestova-link", self), true);
    // Our own process is never a holder: seen from the server's side, nobody else runs it.
    EXPECT_EQ(find_update_holders_of(exe, server->pid()), false);

    server.reset();  // killed and reaped
    EXPECT_EQ(find_update_holders_of(exe, self), false);
}

TEST_F(UpdateHolders, ACopyAtAnotherPathIsAnotherExecutable) {
    const auto exe = install("app");
    const auto copy = install("elsewhere");
    fakes::ChildProcess server({copy.string(), "--mcp-stdio"});
    EXPECT_EQ(find_update_holders_of(exe, self), false);
    EXPECT_EQ(find_update_holders_of(copy, self), true);
}

TEST_F(UpdateHolders, AnUnreadableOwnPathFailsWithItsText) {
    const auto result = find_update_holders_of(dir / "gone", self);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(),
              "Update check failed: could not read the app's own path: No such file or directory");
    EXPECT_EQ(result.error().kind(), core::AppError::Kind::Update);
}

TEST_F(UpdateHolders, TheRunningProgramsOwnPathIsScanned) {
    // The test program itself may run more than once at a time (parallel test runs), so the
    // answer may be either; the own path must be found.
    EXPECT_TRUE(find_update_holders());
}

}  // namespace
}  // namespace kestova::desktop
