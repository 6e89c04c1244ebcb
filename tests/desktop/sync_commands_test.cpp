#include "desktop/sync_commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <optional>
#include <vector>

#include "desktop/command_harness.hpp"
#include "fakes/garmin_year.hpp"

namespace kestova::desktop {
namespace {

namespace fs = std::filesystem;
using core::Json;
using testing::CommandHarness;
using Op = fakes::MemoryCredentialStore::Operation;

fs::path with_suffix(fs::path path, const char* suffix) {
    path += suffix;
    return path;
}

// garmin.db with its -wal and -shm, as the open store keeps them.
void open_store(CommandHarness& h) {
    ASSERT_TRUE(h.call("sync_status").ok);
    ASSERT_TRUE(fs::exists(h.db_path()));
    ASSERT_TRUE(fs::exists(with_suffix(h.db_path(), "-wal")));
    ASSERT_TRUE(fs::exists(with_suffix(h.db_path(), "-shm")));
}

// The -wal file becomes a folder, which cannot be removed while it holds something; a -shm
// file stands after it.
void block_wal_deletion(CommandHarness& h) {
    const auto wal = with_suffix(h.db_path(), "-wal");
    h.app->db->with_closed_connections([&] {
        fs::remove(wal);
        fs::create_directory(wal);
        std::ofstream(wal / "keep") << "x";
        std::ofstream(with_suffix(h.db_path(), "-shm")) << "x";
    });
}

struct SyncCommands : ::testing::Test {
    CommandHarness h;
};

TEST_F(SyncCommands, SyncStatusOnAMissingStoreCreatesAnEmptyOne) {
    const auto status = h.call("sync_status");
    ASSERT_TRUE(status.ok) << status;
    EXPECT_EQ(status.value["running"], false);
    EXPECT_EQ(status.value["rowCounts"],
              Json::parse(R"({"dailySummary":0,"sleep":0,"restingHr":0,"hrv":0,"activities":0,"activityLaps":0})"));
    EXPECT_EQ(status.value["dbPath"], h.db_path().string());
    EXPECT_TRUE(fs::exists(h.db_path()));
}

TEST_F(SyncCommands, SyncNowNeedsASignIn) {
    EXPECT_EQ(h.call("sync_now").text(), R"(rejected {"kind":"NotSignedIn","message":"Not signed in"})");
    EXPECT_TRUE(h.event_names().empty());
}

struct SignOutCase {
    const char* name;
    std::vector<std::string> windows;
    std::optional<std::string> clear_failure;
    bool delete_data;
    bool store_exists;
    bool wal_blocked;
    const char* answer;
    bool data_gone;
};

TEST_F(SyncCommands, SignOutOutcomes) {
    const std::string no_window = "Network error: signed out, but no window could clear Garmin's website data";
    const std::string clear_failed =
        "Network error: signed out, but clearing Garmin's website data failed: the data manager is busy";
    const SignOutCase cases[] = {
        {"main cleared, data kept",
         {"main"},
         {},
         false,
         true,
         false,
         R"(ok {"dataDeleted":false,"message":null})",
         false},
        {"main cleared, data deleted",
         {"main", "garmin-login"},
         {},
         true,
         true,
         false,
         R"(ok {"dataDeleted":true,"message":null})",
         true},
        {"sign-in window cleared",
         {"garmin-login"},
         {},
         true,
         true,
         false,
         R"(ok {"dataDeleted":true,"message":null})",
         true},
        {"nothing to delete", {"main"}, {}, true, false, false, R"(ok {"dataDeleted":true,"message":null})", true},
        {"no window, data kept",
         {},
         {},
         false,
         true,
         false,
         R"(rejected {"kind":"Http","message":"Network error: signed out, but no window could clear Garmin's website data"})",
         false},
        {"no window, data deleted",
         {},
         {},
         true,
         true,
         false,
         R"(ok {"dataDeleted":true,"message":"Network error: signed out, but no window could clear Garmin's website data"})",
         true},
        {"clearing failed, data kept",
         {"main"},
         "the data manager is busy",
         false,
         true,
         false,
         R"(rejected {"kind":"Http","message":"Network error: signed out, but clearing Garmin's website data failed: the data manager is busy"})",
         false},
        {"clearing failed, data deleted",
         {"main"},
         "the data manager is busy",
         true,
         true,
         false,
         R"(ok {"dataDeleted":true,"message":"Network error: signed out, but clearing Garmin's website data failed: the data manager is busy"})",
         true},
        {"deletion failed",
         {"main"},
         {},
         true,
         true,
         true,
         R"(ok {"dataDeleted":false,"message":"Database error: Directory not empty"})",
         false},
        {"no window and deletion failed",
         {},
         {},
         true,
         true,
         true,
         R"(rejected {"kind":"Http","message":"Network error: signed out, but no window could clear Garmin's website data; Database error: Directory not empty"})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandHarness run;
        run.sign_in();
        for (const auto& label : c.windows)
            run.host->add_window(label);
        run.host->fail_clear(c.clear_failure);
        if (c.store_exists) open_store(run);
        if (c.wal_blocked) block_wal_deletion(run);

        EXPECT_EQ(run.call("sign_out", {{"deleteData", c.delete_data}}).text(), c.answer);
        EXPECT_EQ(run.event_names(), std::vector<std::string>{"auth://signed-out"});
        EXPECT_EQ(run.call("auth_status").value["signed_in"], false);
        EXPECT_EQ(run.credentials->size(), 0u);
        if (!c.windows.empty()) {
            EXPECT_EQ(run.host->clears(c.windows.front()), c.clear_failure ? 0 : 1);
        }
        if (c.data_gone) {
            EXPECT_FALSE(fs::exists(run.db_path()));
            EXPECT_FALSE(fs::exists(with_suffix(run.db_path(), "-wal")));
            EXPECT_FALSE(fs::exists(with_suffix(run.db_path(), "-shm")));
        } else if (c.wal_blocked) {
            EXPECT_FALSE(fs::exists(run.db_path())) << "the deletion stops at the file that fails";
            EXPECT_TRUE(fs::exists(with_suffix(run.db_path(), "-shm")));
        } else {
            EXPECT_TRUE(fs::exists(run.db_path()));
        }
    }
}

TEST_F(SyncCommands, AfterADeletionTheNextStatusFindsAnEmptyNewStore) {
    h.sign_in();
    h.host->add_window("main");
    fakes::install_year(h.server, h.clock->local_date(), 3);
    ASSERT_TRUE(h.call("sync_now").ok);
    h.app->sync.wait();
    ASSERT_GT(h.call("sync_status").value["rowCounts"]["dailySummary"], 0);
    ASSERT_EQ(h.call("sign_out", {{"deleteData", true}}).text(), R"(ok {"dataDeleted":true,"message":null})");
    const auto status = h.call("sync_status");
    EXPECT_EQ(status.value["rowCounts"]["dailySummary"], 0);
    EXPECT_EQ(status.value["lastSuccessAt"], nullptr);
    EXPECT_TRUE(fs::exists(h.db_path()));
}

TEST_F(SyncCommands, AKeychainFailureKeepsTheUserSignedInAndTheFiles) {
    h.sign_in();
    h.host->add_window("main");
    open_store(h);
    // A locked keyring refuses both entries.
    h.credentials->fail(Op::Remove, "access", "the keyring is locked", 1);
    h.credentials->fail(Op::Remove, "default", "the keyring is locked", 1);
    EXPECT_EQ(h.call("sign_out", {{"deleteData", true}}).text(),
              R"(rejected {"kind":"Keychain","message":"Keychain error: the keyring is locked"})");
    EXPECT_TRUE(h.event_names().empty());
    EXPECT_EQ(h.host->clears("main"), 0);
    EXPECT_EQ(h.call("auth_status").value["signed_in"], true);
    EXPECT_TRUE(fs::exists(h.db_path()));
    EXPECT_TRUE(fs::exists(with_suffix(h.db_path(), "-wal")));
    // The hold went with the failed command: a sync starts again.
    fakes::install_year(h.server, h.clock->local_date(), 1);
    EXPECT_EQ(h.call("sync_now").value["running"], true);  // the App's end cancels it
}

TEST_F(SyncCommands, SignOutDuringASyncSeesTheRunFinishThenSignsOutThenAnswers) {
    h.sign_in();
    h.host->add_window("main");
    fakes::install_year(h.server, h.clock->local_date(), 3);
    std::latch in_first_day(1);
    std::promise<void> sign_out_sent;
    auto go_on = sign_out_sent.get_future().share();
    h.server.on_request([&](const fakes::RecordedRequest& request) {
        if (request.path.starts_with("/usersummary-service") &&
            go_on.wait_for(std::chrono::seconds{0}) != std::future_status::ready) {
            in_first_day.count_down();
            go_on.wait();
        }
    });
    ASSERT_EQ(h.call("sync_now").value["running"], true);
    in_first_day.wait();
    EXPECT_EQ(h.call("sync_now").value["running"], true) << "a second start while a run is under way";
    auto signed_out = h.call_async("sign_out", {{"deleteData", false}});
    sign_out_sent.set_value();
    const auto answer = signed_out.get();
    EXPECT_EQ(answer.text(), R"(ok {"dataDeleted":false,"message":null})");

    h.host->drain();
    std::vector<std::string> seen;
    for (const auto& entry : h.host->timeline()) {
        if (!entry.starts_with("event sync://progress") && !entry.starts_with("answer ok {\"running\"")) {
            seen.push_back(entry);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "event sync://started null",
                        R"(event sync://finished {"ok":false,"error":{"kind":"Cancelled","message":"Cancelled"}})",
                        "event auth://signed-out null",
                        R"(answer ok {"dataDeleted":false,"message":null})",
                    }));
    EXPECT_FALSE(h.app->sync.is_running());
}

TEST(SignOutOutcome, ATaskFailureOfTheDeletionIsItsMessage) {
    const DeletionOutcome failed{false, "deleting the data failed: the task panicked"};
    EXPECT_EQ(sign_out_outcome({}, failed)->to_json(),
              Json::parse(R"({"dataDeleted":false,"message":"deleting the data failed: the task panicked"})"));
    EXPECT_EQ(sign_out_outcome(core::fail(core::AppError::http("signed out, but x")), failed).error().message(),
              "Network error: signed out, but x; deleting the data failed: the task panicked");
}

}  // namespace
}  // namespace kestova::desktop
