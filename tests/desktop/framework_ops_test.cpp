/*
 * Sends named framework operations through run_framework_operation and checks what is answered, on
 * which thread, and which service was reached. The fixture wires in a fake window and a fake
 * updater that note their calls, so a test can also prove that a refused operation touched
 * neither. Answers may come from a task thread, so each run blocks on a future until its responder
 * has been used. That wait also keeps the recorded calls in the order in which the test made them.
 */
#include "desktop/shell/framework_ops.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kestova::desktop::shell {
namespace {

// Keeps the thread that delivered the answer next to the answer itself, so a test can tell an
// operation run on a task from one run in place.
struct Answered {
    bool ok = false;
    core::Json value;
    std::thread::id thread;
};

// A responder whose answer can be waited for.
struct AnswerSlot {
    // Must stay declared before the future, which is initialised from it: members are initialised
    // in the order of their declaration.
    std::promise<Answered> promise;
    std::future<Answered> future = promise.get_future();
    // The responder holds a pointer to this slot, so the slot must stay where it is until the
    // answer has come. A second answer would make set_value throw.
    Responder responder() {
        return Responder([this](bool ok, core::Json value) {
            promise.set_value(Answered{ok, std::move(value), std::this_thread::get_id()});
        });
    }
    // Blocks until the answer arrives. A std::future gives up its value once, so call this once
    // per slot.
    Answered get() { return future.get(); }
};

class FakeWindow final : public WindowActions {
public:
    std::expected<void, std::string> open_url(std::string_view url) override {
        calls.push_back("open_url " + std::string(url));
        if (fail_open) return std::unexpected(std::string("no handler for the URL"));
        return {};
    }
    std::expected<void, std::string> start_dragging() override {
        calls.push_back("start_dragging");
        return {};
    }
    std::expected<void, std::string> toggle_maximize() override {
        calls.push_back("toggle_maximize");
        return {};
    }
    // There is no success value to return: a restart that comes back has failed, and the returned
    // text becomes the rejection.
    std::string restart() override {
        calls.push_back("restart");
        return "the restart failed: Permission denied";
    }
    // Has no lock, so read it after run has returned and not while an operation is under way.
    std::vector<std::string> calls;
    // The call is recorded before this is looked at, so an open that fails still shows up in
    // calls.
    bool fail_open = false;
};

// Its methods run on task threads while the test reads from its own, so the list is guarded by a
// mutex and handed out as a copy.
class RecordingUpdates final : public UpdateService {
public:
    // A check has no rid, so it is recorded with 0 and appears as "check 0".
    std::expected<core::Json, std::string> check() override { return record("check", 0); }
    std::expected<core::Json, std::string> download(std::int64_t rid) override { return record("download", rid); }
    // Records the call first and then fails, which lets a test see both that the install was
    // reached and that its error text was passed on.
    std::expected<core::Json, std::string> install(std::int64_t rid) override {
        record("install", rid);
        return std::unexpected(std::string("signature does not verify"));
    }
    std::expected<core::Json, std::string> close(std::int64_t rid) override { return record("close", rid); }

    std::vector<std::string> calls() {
        std::scoped_lock lock(mutex_);
        return calls_;
    }

private:
    std::expected<core::Json, std::string> record(const char* what, std::int64_t rid) {
        std::scoped_lock lock(mutex_);
        calls_.push_back(std::string(what) + " " + std::to_string(rid));
        return core::Json(nullptr);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

class FrameworkOps : public ::testing::Test {
protected:
    // The slot lives on this stack frame, which works because get waits for the answer before the
    // frame ends.
    Answered run(std::string_view name, core::Json args = core::Json::object()) {
        AnswerSlot slot;
        run_framework_operation(name, args, slot.responder(), services);
        return slot.get();
    }

    FakeWindow window;
    std::shared_ptr<RecordingUpdates> updates = std::make_shared<RecordingUpdates>();
    // Declared last because it is built from the two members above and holds a plain pointer to
    // window. Members are destroyed in reverse order, so the services go before the window they
    // point to.
    FrameworkServices services{&window, updates, std::make_shared<TaskRunner>(4)};
};

TEST_F(FrameworkOps, NamesOutsideTheAllowListAreRefused) {
    // Names are matched exactly: a trailing space, another case or an empty name after the prefix
    // is refused. The url argument is there so that a refusal cannot come from a missing argument.
    for (const char* name : {"fw:window.close", "fw:window.set_size", "fw:app.exit", "fw:process.exit",
                             "fw:app.version ", "fw:APP.version", "fw:", "fw:opener.reveal_item_in_dir"}) {
        const auto answer = run(name, core::Json{{"url", "https://example.com"}});
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value, "operation " + std::string(name) + " is not allowed");
    }
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(updates->calls().empty());
}

TEST_F(FrameworkOps, AppVersionIsTheBuildsVersion) {
    const auto answer = run("fw:app.version");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "0.2.1");
}

TEST_F(FrameworkOps, OpenUrlHandsOnlyAllowedSchemesToTheWindow) {
    auto answer = run("fw:opener.open_url", core::Json{{"url", "file:///etc/passwd"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "url not allowed: file");
    answer = run("fw:opener.open_url", core::Json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "invalid args `url` for operation `fw:opener.open_url`: a text is required");
    EXPECT_TRUE(window.calls.empty());

    answer = run("fw:opener.open_url", core::Json{{"url", "https://claude.ai/download"}});
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, nullptr);
    // From here the window itself refuses, and its own text must reach the caller unchanged.
    window.fail_open = true;
    answer = run("fw:opener.open_url", core::Json{{"url", "mailto:a@b.c"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "no handler for the URL");
    // The file URL and the missing url never got as far as the window; the failed mailto did.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"open_url https://claude.ai/download", "open_url mailto:a@b.c"}));
}

TEST_F(FrameworkOps, WindowOperationsAndAFailedRestart) {
    EXPECT_TRUE(run("fw:window.start_dragging").ok);
    EXPECT_TRUE(run("fw:window.toggle_maximize").ok);
    const auto restart = run("fw:process.restart");
    EXPECT_FALSE(restart.ok);
    EXPECT_EQ(restart.value, "the restart failed: Permission denied");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"start_dragging", "toggle_maximize", "restart"}));
}

TEST_F(FrameworkOps, UpdaterOperationsRunOnATaskThread) {
    const auto check = run("fw:updater.check");
    EXPECT_TRUE(check.ok);
    EXPECT_NE(check.thread, std::this_thread::get_id());
    EXPECT_TRUE(run("fw:updater.download", core::Json{{"rid", 12}}).ok);
    const auto install = run("fw:updater.install", core::Json{{"rid", 12}});
    EXPECT_FALSE(install.ok);
    EXPECT_EQ(install.value, "signature does not verify");
    EXPECT_TRUE(run("fw:resources.close", core::Json{{"rid", 12}}).ok);
    EXPECT_EQ(updates->calls(), (std::vector<std::string>{"check 0", "download 12", "install 12", "close 12"}));
}

TEST_F(FrameworkOps, UpdaterOperationsNeedAnIntegerRid) {
    // A number written as text and a fraction are refused and not converted, and the updater is
    // never called.
    for (const auto& args : {core::Json::object(), core::Json{{"rid", "12"}}, core::Json{{"rid", 1.5}}}) {
        const auto answer = run("fw:updater.download", args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "invalid args `rid` for operation `fw:updater.download`: an integer is required");
    }
    EXPECT_TRUE(updates->calls().empty());
}

TEST_F(FrameworkOps, WithoutAnUpdateSourceOnlyCloseSucceeds) {
    // Swapped in before the first run, since run passes the current services with each call.
    services.updates = unavailable_update_service();
    for (const char* name : {"fw:updater.check", "fw:updater.download", "fw:updater.install"}) {
        const auto answer = run(name, core::Json{{"rid", 1}});
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value, "updates are not available in this build");
    }
    // A page can still release a rid without an error, and gets null as it would from a working
    // updater.
    const auto close = run("fw:resources.close", core::Json{{"rid", 1}});
    EXPECT_TRUE(close.ok);
    EXPECT_EQ(close.value, nullptr);
}

}  // namespace
}  // namespace kestova::desktop::shell
