// The desktop application as a process: the release `kestova` with its module, and the test
// build (build/test-app/) whose automation hook runs scripts in window main and opens probe
// windows. The window is looked at through X11 itself (title, size, size hints, class, icon) and
// closed the way a window manager closes it (WM_DELETE_WINDOW). Tests with a window run under
// tests/e2e/support/run_under_display.sh.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "core/time.hpp"
#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/table.hpp"
#include "e2e/support/desktop_session.hpp"
#include "garmin/token_store.hpp"
#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

namespace kestova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using e2e::close_and_expect_exit;
using e2e::count_of;
using e2e::Display;
using e2e::Home;
using e2e::lines_of;
using e2e::Program;
using e2e::read_file;
using e2e::wait_until;

// Fixes the artefact folder, so that the tests give just a name.
void screenshot(const std::string& name) { e2e::screenshot(KESTOVA_ARTEFACTS, name); }

// Matched against whole lines: date, time, level and target in brackets, one space, then the text.
// `[INFO][kestova_lib::shell] x` without its date and time would fail, and so would the second
// line of a record that breaks over two lines.
const std::regex record_line(
    R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(TRACE|DEBUG|INFO|WARN|ERROR)\]\[[^\]]+\] .*$)");
// The web UI asks for the sign-in status first.
const std::string page_called_the_bridge = "[kestova_lib::shell] bridge: auth_status (id 1)";

// Tests that need another variable or output change the returned options before they start the
// program.
Program::Options release(const Home& home) { return {{KESTOVA_RELEASE_BIN}, home.env(), Program::Output::File}; }

// `merge` adds only the names that the home's environment does not have yet; on a clash the home's
// value stays. To replace a value, assign to `options.env[...]` as the folder tests do.
Program::Options test_build(const Home& home, std::map<std::string, std::optional<std::string>> extra) {
    auto env = home.env();
    env.merge(extra);
    return {{KESTOVA_TEST_BIN}, env, Program::Output::File};
}

// The result line the automation hook writes for the script, once it is there.
std::optional<core::Json> automation_result(Program& program, Clock::duration timeout) {
    // Stays empty both when the script fails and when the time runs out, so callers assert on it
    // before reading. Only a script error adds a failure of its own here.
    std::optional<core::Json> result;
    const std::string prefix = "automation result: ";
    wait_until(
        [&] {
            // Each poll reads standard error again from its start, so a result written before the
            // call is found too.
            for (const auto& line : lines_of(program.err())) {
                if (line.starts_with(prefix)) {
                    result = core::parse_json(line.substr(prefix.size())).value();
                    return true;
                }
                // A script that threw will write no result. Returning true ends the wait at once
                // instead of using up the whole timeout.
                if (line.starts_with("automation error: ")) {
                    ADD_FAILURE() << line;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return result;
}

// The body runs as an async function would: the scripts below use `await` and `return` at their
// top level.
fs::path write_script(const Home& home, const std::string& body) {
    const auto path = home.dir / "script.js";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a program is given its path.
    std::ofstream(path) << body;
    return path;
}

// The program ends with the fatal status and one line on standard error: the report of the main
// thread ("kestova: fatal error in thread 'main' at <position>: ") followed by `message`.
void expect_fatal(Program& app, const std::string& message) {
    // The output is read only after the exit, when no more can be added. An ASSERT in this helper
    // leaves the helper alone; the calling test goes on with its next line.
    const auto status = app.wait_for_exit(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 70);
    const auto lines = lines_of(app.err());
    ASSERT_EQ(lines.size(), 1u) << app.err();
    // `message` is put into the pattern as a regular expression, so callers escape dots that must
    // be literal and write `.*` for parts that vary. The whole line has to match, which also rules
    // out text after the message.
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(kestova: fatal error in thread 'main' at .*start\.cpp:\d+:\d+: )" + message)))
        << lines[0];
    EXPECT_EQ(app.out(), "");
}

// Follows a start in an empty home from the first bridge call to the exit, checking the window,
// the created folders and the log on the way.
TEST(Desktop, FirstStart) {
    Home home;
    Display display;
    Program app(home.dir.path(), release(home));
    // The bridge call comes last among the start-up records checked below, so once it is in the
    // log the earlier ones can be looked for without further waiting.
    ASSERT_TRUE(wait_until([&] { return home.log_text().find(page_called_the_bridge) != std::string::npos; }, 60s))
        << home.log_text() << app.err();
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());

    EXPECT_EQ(display.size(*main), (std::pair{1100, 760}));
    EXPECT_EQ(display.min_size(*main), (std::pair{720, 520}));
    EXPECT_EQ(display.wm_class(*main).first, "app.morvane.desktop");
    const auto icons = display.icon_sizes(*main);
    // The window may offer more sizes than these; each listed one must be there as a square.
    for (const long size : {16L, 24L, 32L, 48L, 64L, 128L, 256L}) {
        EXPECT_NE(std::find(icons.begin(), icons.end(), std::pair{size, size}), icons.end()) << size;
    }
    EXPECT_EQ(display.windows_titled("Kestova").size(), 1u);
    // The answer reaches the page right after the bridge call; give it a moment to paint.
    std::this_thread::sleep_for(500ms);
    screenshot("first-start");

    // A first start: the folder is created private, every record has the one format, and the
    // same records go to standard output and to the file.
    struct stat info {};
    ASSERT_EQ(::stat(home.data.c_str(), &info), 0);
    // The mask drops the file type bits of `st_mode` and leaves the permissions: read, write and
    // search for the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_directory(home.data / "webview"));
    EXPECT_TRUE(fs::is_directory(home.dir / ".cache/app.morvane.desktop"));
    // One snapshot serves the format, order and level checks, so the two counts compared for
    // warnings come from the same text. They agree whether or not the update check has been logged
    // by now: with no warning yet it is 0 against 0.
    const std::string log = home.log_text();
    for (const auto& line : lines_of(log))
        EXPECT_TRUE(std::regex_match(line, record_line)) << line;
    // Each search begins where the last one matched, so the records must appear in this order.
    // After a miss `at` is npos, and the searches that follow miss as well; the first failure is
    // the one to read.
    std::size_t at = 0;
    for (const char* expected :
         {"[INFO][kestova_lib::shell] Kestova 0.2.1 starting",
          "[DEBUG][kestova_lib::shell] window main shown on app://localhost/index.html",
          "[DEBUG][kestova_lib::shell] window main loaded", "[DEBUG][kestova_lib::shell] bridge: auth_status (id 1)"}) {
        at = log.find(expected, at);
        EXPECT_NE(at, std::string::npos) << expected << "\n" << log;
    }
    // The scheduler's first tick runs on its own thread, so a loaded machine may log it late.
    EXPECT_TRUE(wait_until(
        [&] {
            // Reads the log afresh on each poll, because the snapshot above may have been taken
            // before the tick.
            return home.log_text().find(
                       "[kestova_lib::sync::manager] sync scheduler tick: due=false signed_in=false "
                       "running=false first_sync_done=false") != std::string::npos;
        },
        30s))
        << home.log_text();
    // The one warning of a first start: this build has no update endpoint.
    EXPECT_EQ(count_of(log, "WARN"), count_of(log,
                                              "[WARN][kestova_lib::shell] fw:updater.check failed: updates are "
                                              "not configured in this build"))
        << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    close_and_expect_exit(display, *main, app, home);
    // Compared after the exit, when both are final. While the program runs, a record could have
    // reached one of them and not yet the other.
    EXPECT_EQ(app.out(), home.log_text());
}

// Losing standard output must not stop the program: it still has to log to its file, show its
// window and end normally. A write to a pipe without a reader raises SIGPIPE, which by default
// kills the process, so the broken pipe is a case apart from the closed descriptor.
TEST(Desktop, ClosedStandardOutput) {
    for (const auto output : {Program::Output::Closed, Program::Output::BrokenPipe}) {
        // A new home for each round: the log of the first round already holds the bridge call, and
        // the wait below would be over before the second program had started.
        Home home;
        Display display;
        auto options = release(home);
        options.output = output;
        Program app(home.dir.path(), options);
        ASSERT_TRUE(wait_until([&] { return home.log_text().find(page_called_the_bridge) != std::string::npos; }, 60s))
            << home.log_text() << app.err();
        const auto main = display.wait_for_window("Kestova", 10s);
        ASSERT_TRUE(main.has_value());
        close_and_expect_exit(display, *main, app, home);
    }
}

// The data folder would have to be made below a regular file, which the system refuses with "Not a
// directory". This failure does not depend on permissions, so it is the same when the tests run as
// root.
TEST(Desktop, LogFolderThatCannotBeCreated) {
    Home home;
    Display display;
    const auto file = home.dir / "not-a-folder";
    std::ofstream(file) << "x";
    auto options = release(home);
    // Assigned rather than merged, so it takes effect even if the home's environment already sets
    // the variable.
    options.env["XDG_DATA_HOME"] = file.string();
    Program app(home.dir.path(), options);
    // This is a pattern, hence the escaped dots in the folder name; `.*` stands for the temporary
    // folder, which differs from run to run.
    expect_fatal(app, R"(error while building the application: cannot create the folder .*/not-a-folder/)"
                      R"(app\.morvane\.desktop: Not a directory)");
    EXPECT_TRUE(display.windows_titled("Kestova").empty());
}

// Makes no `Display`, unlike the tests that expect a window. The missing data folder at the end
// shows how early the start gave up.
TEST(Desktop, NoDisplay) {
    Home home;
    Program app(home.dir.path(), release(home));
    expect_fatal(app, "error while building the application: cannot open the display: DISPLAY is not set");
    // The log is set up after the display, so nothing of the application was created.
    EXPECT_FALSE(fs::exists(home.data));
}

TEST(Desktop, NoLocalDataFolder) {
    Home home;
    auto options = release(home);
    // The values are optionals, so a variable without a value is distinct from one set to an empty
    // text.
    options.env["HOME"] = std::nullopt;
    Program app(home.dir.path(), options);
    // The `.*` at both ends lets the report carry more text around the cause; the rest of the line
    // is still fixed by `expect_fatal`.
    expect_fatal(app, "the platform has a local data directory: .*no local data directory on this system.*");
}

// A copy of the release executable alone in a folder, with `module` beside it when given.
struct Installed {
    // Must stay the first member: the two paths below are built from it when the object is
    // initialised, in the order of declaration.
    testing::TempDir dir;
    fs::path executable = dir / "kestova";
    // The file name carries the version, and the refusals expected below contain it, so it changes
    // together with the version of the application.
    fs::path module = dir / "kestova-desktop-0.2.1.so";
    // Without bytes no module file is made at all, which is different from an empty one. The bytes
    // are written in binary mode and the file is closed before the constructor returns.
    explicit Installed(std::optional<std::string> module_bytes = std::nullopt) {
        fs::copy_file(KESTOVA_RELEASE_BIN, executable);
        if (module_bytes) std::ofstream(module, std::ios::binary) << *module_bytes;
    }
    // Runs the desktop mode, which must refuse at once.
    std::pair<int, std::string> refused() {
        // The run gets a folder of its own as home, apart from the installed files. It is declared
        // before the program, so it is removed only after the program object is gone.
        testing::TempDir scratch;
        Program app(scratch.path(),
                    {{executable.string()}, {{"HOME", scratch.path().string()}}, Program::Output::File});
        const auto status = app.wait_for_exit(30s);
        EXPECT_TRUE(status.has_value());
        EXPECT_EQ(app.out(), "");
        // A run that did not end in time gives -1, which differs from the status 2 the callers
        // expect, so their check fails too.
        return {status.value_or(-1), app.err()};
    }
};

// The expected path is canonical, so the comparison also holds where the temporary folder is
// reached through a link and the program reports the real one.
TEST(Desktop, MissingModule) {
    Installed installed;
    const auto [status, err] = installed.refused();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "kestova: the desktop module " + fs::canonical(installed.dir.path()).string() +
                       "/kestova-desktop-0.2.1.so is missing\n");
}

TEST(Desktop, CorruptModule) {
    // 4096 times the letter Z. An ELF file starts with the byte 7f and the letters ELF, so the
    // dynamic loader rejects this one by its first bytes.
    Installed installed(std::string(4096, '\x5a'));
    const auto [status, err] = installed.refused();
    EXPECT_EQ(status, 2);
    ASSERT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_NE(err.find("cannot be loaded: "), std::string::npos) << err;
    EXPECT_NE(err.find("invalid ELF header"), std::string::npos) << err;
}

TEST(Desktop, TruncatedModule) {
    // The first 16384 bytes keep the ELF header intact, so the loader gets further than with the
    // corrupt file before it fails. What it then says depends on where the cut falls, so only the
    // program's own words around it are checked. The module has to be longer than this, since
    // `substr` would otherwise return all of it.
    Installed installed(read_file(KESTOVA_RELEASE_MODULE).substr(0, 16384));
    const auto [status, err] = installed.refused();
    EXPECT_EQ(status, 2);
    ASSERT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_TRUE(err.starts_with("kestova: the desktop module ")) << err;
    EXPECT_NE(err.find("cannot be loaded: "), std::string::npos) << err;
}

// This module can be loaded and has the expected file name, since `Installed` names whatever it is
// given. The refusal therefore rests on the version the module itself reports.
TEST(Desktop, MismatchedModule) {
    Installed installed(read_file(FAKE_MODULE_MISMATCH));
    const auto [status, err] = installed.refused();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "kestova: the desktop module " + fs::canonical(installed.dir.path()).string() +
                       "/kestova-desktop-0.2.1.so is version 0.0.0, this executable is 0.2.1\n");
}

// Again a library that loads, but one without the function the executable looks up. The refusal
// has the same status as the other module failures and differs in its text.
TEST(Desktop, ModuleWithoutEntryPoint) {
    Installed installed(read_file(FAKE_MODULE_NO_ENTRY));
    const auto [status, err] = installed.refused();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err, "kestova: the desktop module " + fs::canonical(installed.dir.path()).string() +
                       "/kestova-desktop-0.2.1.so has no entry point\n");
}

TEST(Desktop, McpModeNeverLoadsTheModule) {
    // The same bytes as in the corrupt module test, where they end the desktop mode with status 2.
    // Status 1 here, with no word about the module, shows that the MCP mode got as far as its own
    // failure without touching the file.
    Installed installed(std::string(4096, '\x5a'));
    testing::TempDir scratch;
    Program mcp(scratch.path(), {{installed.executable.string(), "--mcp-stdio"},
                                 {{"HOME", scratch.path().string()}, {"XDG_DATA_HOME", scratch.path().string()}},
                                 Program::Output::File});
    // Its standard input is empty, so the MCP mode ends at once with its own start failure.
    const auto status = mcp.wait_for_exit(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(mcp.err().starts_with("zuvaza VOV: ")) << mcp.err();
    EXPECT_EQ(mcp.err().find("desktop module"), std::string::npos) << mcp.err();
}

// `nm -D --defined-only` lists the dynamic symbols that the library itself provides, one to a
// line. A symbol that becomes visible by accident adds a line and fails the count.
TEST(Desktop, ReleaseModuleExportsOneSymbol) {
    testing::TempDir scratch;
    Program nm(scratch.path(),
               {{"/usr/bin/nm", "-D", "--defined-only", KESTOVA_RELEASE_MODULE}, {}, Program::Output::File});
    ASSERT_EQ(nm.wait_for_exit(30s), 0);
    const auto symbols = lines_of(nm.out());
    ASSERT_EQ(symbols.size(), 1u) << nm.out();
    // The address in front varies, so only the end is compared; `T` marks a global symbol in the
    // code section.
    EXPECT_TRUE(symbols[0].ends_with(" T kestova_desktop_module")) << symbols[0];
}

// Three bytes become 24 bits and then four digits of six bits. With "Hi", the bytes 48 and 69
// (hex) give the chunk 486900, which splits into 18, 6, 36 and 0: S, G, k, and the last place is
// padded, so "SGk=".
std::string base64(const std::string& bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast matters for bytes from 80 (hex) up: where `char` is signed they would turn into
        // negative numbers and set bits outside their place in the chunk.
        std::uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(chunk >> 18) & 63];
        out += digits[(chunk >> 12) & 63];
        // A missing byte left zeros in the chunk, so its digit would come out as A; the padding
        // sign tells a decoder that no byte was there. One leftover byte gives two signs, two give
        // one.
        out += i + 1 < bytes.size() ? digits[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[chunk & 63] : '=';
    }
    return out;
}

TEST(Desktop, ProbeViewsGetNoBridge) {
    Home home;
    Display display;
    // probe-1 tries the bridge and reports what happened by navigating; probe-2 asks the app
    // scheme for main's page.
    const std::string probe =
        "data:text/html;base64," +
        base64(
            "<script>let outcome; try { "
            "window.webkit.messageHandlers.kestova.postMessage(JSON.stringify({id: 99, cmd: 'fw:app.version', "
            "args: {}})); outcome = 'posted'; } catch (e) { outcome = 'no-bridge'; } "
            "location.href = 'http://127.0.0.1:2/probe-result/' + outcome;</script>");
    // The line break separates the two addresses, and the windows are numbered in that order. The
    // refusal keeps probe-1 from really going to its report address; the attempted navigation is
    // all the test needs.
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_PROBES", probe + "\napp://localhost/index.html"},
                                                   {"KESTOVA_TEST_PROBE_REFUSE", "probe-result"}}));
    // Waits for either outcome and checks which one it was afterwards. Had the bridge been there,
    // the test would fail at once with "posted" in view and not after a minute of silence.
    ASSERT_TRUE(wait_until(
        [&] {
            return app.err().find("automation probe-1 navigation: http://127.0.0.1:2/probe-result/") !=
                   std::string::npos;
        },
        60s))
        << app.err();
    EXPECT_NE(app.err().find("automation probe-1 navigation: http://127.0.0.1:2/probe-result/no-bridge"),
              std::string::npos)
        << app.err();
    ASSERT_TRUE(wait_until(
        [&] {
            return home.log_text().find("app scheme: a request from a view other than main refused") !=
                   std::string::npos;
        },
        30s))
        << home.log_text();
    // Main's own calls go through (its page may start them after the probes have reported).
    EXPECT_TRUE(
        wait_until([&] { return home.log_text().find("bridge: auth_status (id 1)") != std::string::npos; }, 30s))
        << home.log_text();
    // Main numbers its own calls from 1, so the probe's 99 can be told from them in the log.
    EXPECT_EQ(home.log_text().find("(id 99)"), std::string::npos) << home.log_text();  // nothing of the probes

    // The application ends with its last window.
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    for (const char* label : {"probe-1", "probe-2"}) {
        const auto window = display.wait_for_window(label, 10s);
        ASSERT_TRUE(window.has_value()) << label;
        display.close(*window);
    }
    // Waits until both probes are reported closed; the check after it means something only once no
    // window but main is left.
    ASSERT_TRUE(wait_until([&] { return count_of(app.err(), " closed") == 2; }, 10s)) << app.err();
    // A timeout of zero asks whether the program has ended by now. It must still be running,
    // because main is open.
    EXPECT_FALSE(app.wait_for_exit(0s).has_value());
    close_and_expect_exit(display, *main, app, home);
}

TEST(Desktop, MainPageOperations) {
    Home home;
    Display display;
    // `settle` turns a refusal into a value, so the script carries on and reports all outcomes
    // together. For `badArgs` the script posts the message itself, with an id of its own, and
    // takes over `k.answer` until the answer to that id comes; other answers go on to the page's
    // own function. The half second at the end gives a navigation that was wrongly let through the
    // time to replace the page.
    const auto script = write_script(home, R"js(
        const k = window.__KESTOVA__;
        const settle = (p) => p.then((value) => ({ok: true, value}), (value) => ({ok: false, value}));
        const out = {};
        out.version = await settle(k.invoke("fw:app.version"));
        out.fileUrl = await settle(k.invoke("fw:opener.open_url", {url: "file:///etc/passwd"}));
        out.notAllowed = await settle(k.invoke("fw:window.close"));
        out.unknownCommand = await settle(k.invoke("Sync_now"));
        out.updaterCheck = await settle(k.invoke("fw:updater.check"));
        out.resourcesClose = await settle(k.invoke("fw:resources.close", {rid: 3}));
        out.drag = await settle(k.invoke("fw:window.start_dragging"));
        out.maximize = await settle(k.invoke("fw:window.toggle_maximize"));
        const missing = await fetch("app://localhost/no/such/file.js");
        out.missingAsset = {status: missing.status, type: missing.headers.get("content-type"),
                            isIndex: (await missing.text()) === (await (await fetch("app://localhost/index.html")).text())};
        out.popup = window.open("http://127.0.0.1:2/popup");
        window.webkit.messageHandlers.kestova.postMessage("not json");
        window.webkit.messageHandlers.kestova.postMessage(12);
        out.badArgs = await new Promise((resolve) => {
            const id = 424242;
            const answer = k.answer;
            k.answer = (i, ok, value) => {
                if (i !== id) return answer(i, ok, value);
                k.answer = answer;
                resolve({ok, value});
            };
            window.webkit.messageHandlers.kestova.postMessage(JSON.stringify({id, cmd: "fw:app.version", args: []}));
        });
        const frame = document.createElement("iframe");
        frame.src = "http://127.0.0.1:2/frame";
        document.body.appendChild(frame);
        location.href = "http://127.0.0.1:2/elsewhere";
        await new Promise((resolve) => setTimeout(resolve, 500));
        out.stillHere = location.href;
        return out;
    )js");
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_SCRIPT", script.string()}}));
    const auto result = automation_result(app, 60s);
    ASSERT_TRUE(result.has_value()) << app.err() << home.log_text();
    // Refused operations answer with a reason, and allowed ones without a result answer with null.
    // A missing file gets status 200 and the index page, which lets the page's own router handle
    // the path. The pop-up is null because `window.open` was given no window.
    const core::Json expected = core::parse_json(R"({
        "version": {"ok": true, "value": "0.2.1"},
        "fileUrl": {"ok": false, "value": "url not allowed: file"},
        "notAllowed": {"ok": false, "value": "operation fw:window.close is not allowed"},
        "unknownCommand": {"ok": false, "value": "Command Sync_now not found"},
        "updaterCheck": {"ok": false, "value": "updates are not available in this build"},
        "resourcesClose": {"ok": true, "value": null},
        "drag": {"ok": true, "value": null},
        "maximize": {"ok": true, "value": null},
        "missingAsset": {"status": 200, "type": "text/html", "isIndex": true},
        "popup": null,
        "badArgs": {"ok": false, "value": "invalid message: args must be an object"},
        "stillHere": "app://localhost/index.html"
    })")
                                    .value();
    // The page's JSON keeps its own key order; compare the values.
    EXPECT_EQ(nlohmann::json::parse(result->dump()), nlohmann::json::parse(expected.dump())) << result->dump(2);
    // Read after the result has arrived, so the records of what the script did before its final
    // wait can be expected here.
    const auto log = home.log_text();
    EXPECT_NE(log.find("[INFO][kestova_lib::shell] asset /no/such/file.js not found; answering with index.html"),
              std::string::npos)
        << log;
    // These two come from the script's raw posts: a text that cannot be parsed, and the number 12,
    // which is no text at all. Neither carries an id that could be answered, so the log is where
    // they show.
    EXPECT_NE(log.find("[WARN][kestova_lib::shell] bridge: the message is not JSON"), std::string::npos) << log;
    EXPECT_NE(log.find("[WARN][kestova_lib::shell] bridge: a message that is not a text dropped"), std::string::npos)
        << log;
    // The sub-frame and the page itself were kept on app:// (the pop-up never got as far).
    EXPECT_EQ(count_of(log, "main: navigation to http://127.0.0.1:2 refused"), 2u) << log;

    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    // The title count backs up the null above: the attempted pop-up left no second window with
    // this title.
    EXPECT_EQ(display.windows_titled("Kestova").size(), 1u);
    screenshot("main-page-operations");
    close_and_expect_exit(display, *main, app, home);
}

// Sends real clicks through X11, so that the button and the Ctrl key reach the page the way a
// user's would. The link rule itself is tested case by case in the URL rule tests; here it is seen
// working in a window.
TEST(Desktop, LinksGoToTheOpener) {
    Home home;
    Display display;
    // Two links; the script answers with their centres once they are painted.
    const auto script = write_script(home, R"js(
        const link = (href, target, top) => {
            const a = document.createElement("a");
            a.href = href;
            if (target) a.target = target;
            a.textContent = href;
            a.style.cssText = `position: fixed; left: 20px; top: ${top}px; width: 300px; height: 60px; display: block;`;
            document.body.appendChild(a);
            return a;
        };
        const links = [link("http://127.0.0.1:2/blank", "_blank", 20), link("http://127.0.0.1:2/plain", null, 120)];
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return links.map((a) => { const r = a.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
    )js");
    // No application is registered for any URL here, so the opener's hand-over fails visibly.
    testing::TempDir no_applications;
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_SCRIPT", script.string()},
                                                   {"XDG_DATA_DIRS", no_applications.path().string()}}));
    const auto result = automation_result(app, 60s);
    ASSERT_TRUE(result.has_value()) << app.err() << home.log_text();
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    // The script answers with pairs of x and y, indexed by link. With the styles it sets, and no
    // padding from the page, they are 20 + 300 / 2 = 170 across and 20 + 60 / 2 = 50 or 120 + 60 /
    // 2 = 150 down. `display.click` is given them as whole numbers.
    const auto centre = [&](int i) { return std::pair{(*result)[i][0].get<int>(), (*result)[i][1].get<int>()}; };
    // Both counters read the log again at each call, so they can be polled. They count over the
    // whole run, which is why the expected numbers grow from click to click.
    const auto handed = [&] {
        return count_of(home.log_text(), "main: link to http://127.0.0.1:2 handed to the opener");
    };
    const auto refused = [&] { return count_of(home.log_text(), "main: navigation to http://127.0.0.1:2 refused"); };

    // Each click waits for its record before the next one is sent. Otherwise a count of two could
    // not be traced to the click that caused it.
    display.click(*main, centre(0).first, centre(0).second);  // target _blank: the opener
    ASSERT_TRUE(wait_until([&] { return handed() == 1; }, 20s)) << home.log_text();
    display.click(*main, centre(1).first, centre(1).second, true);  // Ctrl held: the opener
    ASSERT_TRUE(wait_until([&] { return handed() == 2; }, 20s)) << home.log_text();
    // The same link as the Ctrl click before, so the missing key is what makes the difference: the
    // navigation now belongs to main itself and is refused.
    display.click(*main, centre(1).first, centre(1).second);  // a plain click: main stays
    ASSERT_TRUE(wait_until([&] { return refused() == 1; }, 20s)) << home.log_text();
    EXPECT_EQ(handed(), 2u);
    // One failed hand-over for each of the two links passed on. The plain click adds none, since
    // it never reached the opener.
    EXPECT_EQ(count_of(home.log_text(), "[WARN][kestova_lib::shell] opener: "), 2u) << home.log_text();
    EXPECT_EQ(display.windows_titled("Kestova").size(), 1u);
    close_and_expect_exit(display, *main, app, home);
}

TEST(Desktop, HostOperationsFromATaskThread) {
    Home home;
    Display display;
    // Leaves a value in the page's storage, so that the clearing later on has something to remove,
    // and returns it as proof that it was stored.
    const auto script = write_script(home, R"js(
        localStorage.setItem("kept", "before");
        return localStorage.getItem("kept");
    )js");
    Program app(home.dir.path(),
                test_build(home, {{"KESTOVA_TEST_SCRIPT", script.string()},
                                  {"KESTOVA_TEST_HOST_CALLS", "1"},
                                  {"KESTOVA_TEST_PROBES", "data:text/html;base64," + base64("probe")}}));
    // This is the last line the host calls write, so once it is there the list below can be
    // compared in full.
    ASSERT_TRUE(
        wait_until([&] { return app.err().find("automation host kept after clearing: ") != std::string::npos; }, 60s))
        << app.err();
    std::vector<std::string> calls;
    for (const auto& line : lines_of(app.err())) {
        if (line.starts_with("automation host ") || line.starts_with("automation result: ")) {
            // Drops "automation " with its 11 characters, so that the script's result and the host
            // lines fit in one list.
            calls.push_back(line.substr(11));
        }
    }
    // The order matters: the result "before" comes first and the null at the end comes after the
    // clearing, so the value was there and then gone. The calls for `none` show what an unknown
    // label gives: false, or an error text for the clearing, and no crash.
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "result: \"before\"",
                         "host has_window main: true",
                         "host has_window probe-1: true",
                         "host has_window none: false",
                         "host focus_window probe-1: true",
                         "host focus_window none: false",
                         "host clear_browsing_data main: ok",
                         "host clear_browsing_data none: there is no window labelled none",
                         "host close_window probe-1: asked",
                         "host kept after clearing: null",
                     }));
    // Closing is asked for: the window goes as if the user had closed it, a moment later.
    EXPECT_TRUE(wait_until([&] { return app.err().find("automation probe-1 closed") != std::string::npos; }, 10s));
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    EXPECT_TRUE(display.windows_titled("probe-1").empty());
    close_and_expect_exit(display, *main, app, home);
}

TEST(Desktop, EventsBeforeAnswers) {
    Home home;
    Display display;
    // The fake update service emits "test://checking" on its task thread, then answers.
    const auto script = write_script(home, R"js(
        // Each check has its number n in its event and as its rid; the page's own update check
        // takes numbers too, so only the script's checks are looked at.
        const k = window.__KESTOVA__;
        const seen = [];
        const emit = k.emit;
        k.emit = (name, payload) => {
            if (name === "test://checking") seen.push("event " + payload.n);
            emit(name, payload);
        };
        const late = [];
        for (let i = 0; i < 20; i++) {
            const update = await k.invoke("fw:updater.check");
            if (!seen.includes("event " + update.rid)) late.push(update.rid);
            seen.push("answer " + update.rid);
        }
        return {late, answers: seen.filter((s) => s.startsWith("answer")).length};
    )js");
    Program app(home.dir.path(),
                test_build(home, {{"KESTOVA_TEST_SCRIPT", script.string()}, {"KESTOVA_TEST_UPDATES", "1"}}));
    const auto result = automation_result(app, 60s);
    ASSERT_TRUE(result.has_value()) << app.err() << home.log_text();
    // Every answer came after the event its check emitted first.
    EXPECT_EQ((*result)["late"], core::Json::array());
    // Twenty answers show that the loop really ran, so the empty list above is not the result of
    // checks that never took place.
    EXPECT_EQ((*result)["answers"], 20);
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    close_and_expect_exit(display, *main, app, home);
}

// A local web server plays a site with a frame and a redirect. The test compares two views of the
// same visit: the navigations the window was asked about, and the requests that reached the
// server.
TEST(Desktop, NavigationsOfAnExternalWindow) {
    httplib::Server server;
    std::mutex mutex;
    std::vector<std::string> requested;
    // The logger is called on the server's own threads, so the list is written and read under the
    // mutex.
    server.set_logger([&](const httplib::Request& request, const httplib::Response&) {
        std::scoped_lock lock(mutex);
        requested.push_back(request.path);
    });
    // `onload` fires only after the frame has loaded. This fixes the order of the frame and the
    // redirect, which the comparisons below rely on.
    server.Get("/start", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            "<iframe src='/frame'></iframe><script>window.onload = () => { location.href = '/redirect'; };</script>",
            "text/html");
    });
    server.Get("/frame", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("frame", "text/html");
    });
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        // The target carries a query, so that the test can see the full address, ticket included,
        // reported to the navigation hook.
        response.set_redirect("/landing?ticket=ST-123", 302);
    });
    server.Get("/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("landed", "text/html");
    });
    // Binding to a free port before the thread starts makes the number known here, where the
    // addresses are built from it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    Home home;
    Display display;
    // The refusal is given as a part of the address, since the port and the query are not in it.
    // `/start`, `/frame` and `/redirect` do not contain it and are let through.
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_PROBES", base + "/start"},
                                                   {"KESTOVA_TEST_PROBE_REFUSE", "/landing"}}));
    const std::string landing = "automation probe-1 navigation: " + base + "/landing?ticket=ST-123";
    const bool landed = wait_until([&] { return app.err().find(landing) != std::string::npos; }, 60s);
    EXPECT_TRUE(landed) << app.err();
    std::vector<std::string> navigations;
    for (const auto& line : lines_of(app.err())) {
        // Cuts off "automation probe-1 navigation: ", which is 31 characters long, and keeps the
        // bare address.
        if (line.starts_with("automation probe-1 navigation: ")) navigations.push_back(line.substr(31));
    }
    // The frame's address and the target of the redirect appear as navigations of their own, so a
    // refusal can act on a redirect target as well as on a link.
    EXPECT_EQ(navigations, (std::vector<std::string>{base + "/start", base + "/frame", base + "/redirect",
                                                     base + "/landing?ticket=ST-123"}));

    const auto main = display.wait_for_window("Kestova", 10s);
    const auto login = display.wait_for_window("probe-1", 10s);
    ASSERT_TRUE(main.has_value() && login.has_value());
    EXPECT_EQ(display.size(*login), (std::pair{400, 300}));
    display.close(*login);
    ASSERT_TRUE(wait_until([&] { return app.err().find("automation probe-1 closed") != std::string::npos; }, 10s));
    close_and_expect_exit(display, *main, app, home);
    // `stop` makes `listen_after_bind` return in the serving thread. Without it the join on the
    // next line would wait forever.
    server.stop();
    serving.join();
    // The refused navigation was decided before its request: the landing was never asked for.
    std::scoped_lock lock(mutex);
    EXPECT_EQ(requested, (std::vector<std::string>{"/start", "/frame", "/redirect"}));
}

TEST(Desktop, Restart) {
    Home home;
    Display display;
    // The text is returned only if the restart call comes back; the absence of any result is
    // checked further down.
    const auto script = write_script(home, R"js(
        await window.__KESTOVA__.invoke("fw:process.restart");
        return "not restarted";
    )js");
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_SCRIPT", script.string()}}));
    // The same process, replaced by a new start of the executable: a second start-up, a second page.
    const std::string restarting = "[INFO][kestova_lib::shell] restarting " + fs::canonical(KESTOVA_TEST_BIN).string();
    ASSERT_TRUE(wait_until(
        [&] {
            const auto log = home.log_text();
            // The bridge call is searched for from the restart record onwards, because the first
            // start has already written the very same line.
            const auto at = log.find(restarting);
            return at != std::string::npos && log.find(page_called_the_bridge, at) != std::string::npos;
        },
        90s))
        << home.log_text() << app.err();
    const auto log = home.log_text();
    // One start record from before the restart and one from after it, both in the same log file:
    // the new start appends and does not begin the file anew.
    EXPECT_EQ(count_of(log, "[INFO][kestova_lib::shell] Kestova 0.2.1 starting"), 2u) << log;
    EXPECT_EQ(app.err().find("automation result"), std::string::npos) << app.err();
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    // The old window must be gone: a restart that started a second process beside the first would
    // leave two.
    EXPECT_EQ(display.windows_titled("Kestova").size(), 1u);
    close_and_expect_exit(display, *main, app, home);
}

// A loopback port that takes connections and never answers: a Garmin that does not respond.
class SilentServer {
public:
    // The address is zero at first, so the port is 0 and the system picks a free one. A failed
    // bind or listen throws, and the test ends before any program is started.
    SilentServer() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket_, 8) != 0) {
            throw std::runtime_error("listen");
        }
        // `getsockname` overwrites the address with the bound one, which is how the chosen port
        // becomes known. The length goes in as the room available and comes out as the size used.
        socklen_t length = sizeof address;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Takes one connection and keeps it open without reading or writing. Further clients can
        // still connect, as the listening queue completes their connections, but they get no
        // answer either.
        accepting_ = std::thread([this] {
            const int connection = ::accept(socket_, nullptr, nullptr);
            // `accept` gives a negative number when the destructor shuts the socket down before a
            // client came. The latch is counted down in that case too, so it says that the
            // accepting is over, and during a test this means a client is there.
            if (connection >= 0) connections_.push_back(connection);
            connected_.count_down();
        });
    }
    ~SilentServer() {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        // The list needs no lock: the thread has ended once it is joined, and only then is the
        // list read. The connections are held until here, so the client sees no end of its request
        // while the object lives.
        accepting_.join();
        for (const int connection : connections_)
            ::close(connection);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    bool wait_for_connection(Clock::duration timeout) {
        // `std::latch` has no wait with a time limit, so it is polled against a deadline.
        // `try_wait` may also report false by chance when the count is zero, which costs one more
        // round of 10 ms.
        const auto deadline = Clock::now() + timeout;
        while (!connected_.try_wait()) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

private:
    int socket_ = -1;
    int port_ = 0;
    std::latch connected_{1};
    std::vector<int> connections_;
    std::thread accepting_;
};

TEST(Desktop, ExitWhileASyncWaits) {
    Home home;
    Display display;
    // Declared before the program, so it outlives it: the connection stays open and silent for as
    // long as the program runs.
    SilentServer garmin;
    // Signed in, and a sync is due: the scheduler's first tick starts one, whose first request waits.
    const auto now = core::to_timestamp(std::chrono::system_clock::now());
    // The tokens go to the credential store of the system and not into the test's home, so
    // removing the home does not remove them. The last line of the test does that.
    garmin::KeychainTokenStore tokens(platform::system_credential_store());
    ASSERT_TRUE(tokens
                    .save(garmin::Tokens{.access_token = "access-e2e",
                                         .refresh_token = "refresh-e2e",
                                         .client_id = "GARMIN_CONNECT_MOBILE_ANDROID_DI",
                                         .expires_at = now + std::chrono::hours{6},
                                         .refresh_expires_at = now + std::chrono::hours{24 * 30}})
                    .has_value());
    {
        // The block closes the database before the program starts and opens it for itself. The
        // tables have to exist before the keys can be written, hence the migration first.
        auto connection = db::open_read_write(home.data / "garmin.db").value();
        ASSERT_TRUE(db::migrate(connection).has_value());
        // With these times long past, the first sync counts as done and the last attempt is old
        // enough for another to be due.
        for (const auto key :
             {db::first_sync_completed_at_key, db::last_success_at_key, db::last_attempt_started_at_key}) {
            ASSERT_TRUE(
                db::upsert_sync_state(connection, key, "2025-01-01T00:00:00Z", "2025-01-01T00:00:00Z").has_value());
        }
    }
    // Both the service and the sign-in address lead to the silent server, so whichever is asked
    // first, the request stays unanswered.
    Program app(home.dir.path(), test_build(home, {{"KESTOVA_TEST_CONNECT_API_URL", garmin.url()},
                                                   {"KESTOVA_TEST_DI_AUTH_URL", garmin.url()}}));
    // The window may be closed only once a request is really waiting. Closed earlier, the program
    // could end before the sync began, and the test would pass without having tried anything.
    ASSERT_TRUE(garmin.wait_for_connection(60s)) << home.log_text() << app.err();
    const auto main = display.wait_for_window("Kestova", 30s);
    ASSERT_TRUE(main.has_value());
    // The exit has to succeed although the answer never comes, so the shutdown must not depend on
    // the request finishing.
    close_and_expect_exit(display, *main, app, home);
    // Confirms that the connection came from a scheduler tick that found a sync due, as the
    // prepared times intend.
    EXPECT_NE(home.log_text().find("due=true"), std::string::npos) << home.log_text();
    ASSERT_TRUE(tokens.clear().has_value());
}

}  // namespace
}  // namespace kestova
