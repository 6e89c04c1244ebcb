// A new user's first day with the whole program, in the real window: the test build of the
// desktop app (installed into a folder of the test's own) under Xvfb, with a private D-Bus
// session and a real gnome-keyring, a temporary HOME, the fake Garmin server and an SSO stand-in
// on loopback (run_under_display.sh gives the display and the session).
//
// How the window is driven: the test build's automation hook runs step scripts (KESTOVA_TEST_STEPS)
// in window main's page; they find the real buttons by their text and click() them, wait for what
// the page shows and answer with it. The sign-in window has no script in it: its stand-in page's
// button is clicked with a real pointer click through XTest. Screenshots of every step go to
// build/artefacts/first-day/.
//
// The day: the first start shows the sign-in card; sign-in through the sign-in window; the first
// sync from the window; connecting Claude Desktop and the MCP exchange Claude then makes; an
// update offered, held while that MCP server runs, installed and restarted into once it has gone;
// sign-out with the data deleted and a fresh sign-in; a window closed during a sync and the next
// start syncing on.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/time.hpp"
#include "db/connection.hpp"
#include "desktop/update/release_tools.hpp"
#include "e2e/support/desktop_session.hpp"
#include "fakes/child_process.hpp"
#include "fakes/fake_garmin_server.hpp"
#include "fakes/fake_release_server.hpp"
#include "fakes/garmin_year.hpp"
#include "garmin/token_store.hpp"
#include "platform/credential_store.hpp"
#include "support/temp_dir.hpp"

namespace kestova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;
using e2e::Clock;
using e2e::count_of;
using e2e::Display;
using e2e::Home;
using e2e::lines_of;
using e2e::Program;
using e2e::read_file;
using e2e::wait_until;
using e2e::XWindow;

constexpr const char* sso_path = "/portal/sso/en-US/sign-in";
constexpr int activity_count = 40;
// Request spacing, retry delays and the scheduler's sleeps last a hundredth of their length, so
// a year syncs in seconds; what is due is still decided on the real time.
constexpr const char* hurry = "100";

// Garmin's sign-in page as far as the app sees it: a page with a button that posts the form and
// is redirected to the ticket landing on the web app's host. Each visit gets a persistent cookie;
// the cookies every request brought are kept.
class SsoStandIn {
public:
    SsoStandIn() {
        server_.Get(sso_path, [this](const httplib::Request& request, httplib::Response& response) {
            const int visit = note(request);
            response.set_header("Set-Cookie",
                                "GARMIN-SSO-GUID=visit-" + std::to_string(visit) + "; Max-Age=86400; Path=/");
            response.set_content(page, "text/html");
        });
        server_.Post(sso_path, [this](const httplib::Request& request, httplib::Response& response) {
            const int visit = note(request);
            response.set_redirect(base_url() + "/app?ticket=" + ticket(visit), 302);
        });
        server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            note(request);
            response.status = 404;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~SsoStandIn() {
        server_.stop();
        thread_.join();
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string sign_in_url() const { return base_url() + sso_path; }
    static std::string ticket(int visit) { return "ST-0" + std::to_string(visit) + "424242-firstdaysecret-cas"; }

    struct Seen {
        std::string method;
        std::string path;
        std::string cookie;
    };
    std::vector<Seen> seen() const {
        std::scoped_lock lock(mutex_);
        return seen_;
    }

private:
    static constexpr const char* page = R"html(<!doctype html>
<html><head><title>Garmin sign-in stand-in</title></head>
<body style="margin:0;font-family:sans-serif;background:#f4f6f8">
<form method="post" style="margin:0">
<button type="submit" style="position:fixed;left:0;top:0;width:100%;height:240px;font-size:28px;
background:#1a73e8;color:#fff;border:0">Sign In</button>
</form>
<p style="position:fixed;top:260px;left:24px;right:24px;color:#333">A stand-in for Garmin's own sign-in page:
its button posts the form, and the answer is the ticket landing.</p>
</body></html>)html";

    int note(const httplib::Request& request) {
        std::scoped_lock lock(mutex_);
        seen_.push_back({request.method, request.path, request.get_header_value("Cookie")});
        return static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                              [](const Seen& s) { return s.method == "GET" && s.path == sso_path; }));
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Scripts run in window main's page, one after another: each is put whole into the folder the
// hook watches, and its result is the hook's line for it.
class Steps {
public:
    explicit Steps(fs::path folder) : folder_(std::move(folder)) { fs::create_directories(folder_); }

    // What the page's helpers give every step: finding buttons and texts, waiting for them.
    static constexpr std::string_view helpers = R"js(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const waitFor = async (what, probe, ms = 30000) => {
    for (const until = Date.now() + ms; ; await sleep(20)) {
        const found = probe();
        if (found) return found;
        if (Date.now() > until) throw new Error("timed out waiting for " + what + "; the page says: " + document.body.innerText.slice(0, 1500));
    }
};
const within = (root) => root ?? document;
const buttonIn = (root, text) => [...within(root).querySelectorAll("button")].find((b) => b.textContent.trim() === text && !b.disabled);
const click = async (text, root) => (await waitFor("the button " + text, () => buttonIn(root, text))).click();
const hasText = (text, root) => (within(root).body ?? within(root)).innerText?.includes(text);
const waitForText = (text, root) => waitFor(text, () => hasText(text, root));
const painted = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
const title = () => document.querySelector("header span")?.textContent;
// Every event the page receives from here on, kept on the page for later steps.
if (!window.__seen) {
    window.__seen = [];
    const k = window.__KESTOVA__;
    const emit = k.emit;
    k.emit = (name, payload) => { window.__seen.push({name, payload}); return emit(name, payload); };
}
const seen = (name) => window.__seen.filter((e) => e.name === name);
)js";

    // Runs `body` as the next step and waits for its result.
    std::optional<Json> run(Program& app, const std::string& body, Clock::duration timeout = 60s) {
        const int n = next_++;
        const auto file = folder_ / (std::to_string(n) + ".js");
        const auto part = folder_ / (std::to_string(n) + ".part");
        std::ofstream(part) << helpers << body;
        fs::rename(part, file);
        const std::string ok = "automation step " + std::to_string(n) + " result: ";
        const std::string failed = "automation step " + std::to_string(n) + " error: ";
        std::optional<Json> result;
        wait_until(
            [&] {
                for (const auto& line : lines_of(app.err())) {
                    if (line.starts_with(ok)) {
                        result = core::parse_json(line.substr(ok.size())).value_or(Json("unparsable result"));
                        return true;
                    }
                    if (line.starts_with(failed)) {
                        ADD_FAILURE() << "step " << n << ": " << line;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        if (!result) ADD_FAILURE() << "step " << n << " gave no result\n" << app.err();
        return result;
    }

private:
    fs::path folder_;
    int next_ = 1;
};

// The one number `sql` selects, or -1.
std::int64_t select_count(const fs::path& database, const std::string& sql) {
    auto connection = db::Connection::open(database, db::Connection::Mode::ReadOnly);
    if (!connection) return -1;
    auto statement = connection->prepare(sql);
    if (!statement || !statement->step().value_or(false)) return -1;
    const auto value = statement->row().value(0);
    return value && std::holds_alternative<std::int64_t>(*value) ? std::get<std::int64_t>(*value) : -1;
}

std::int64_t count_rows(const fs::path& database, const std::string& table) {
    return select_count(database, "SELECT count(*) FROM " + table);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The processes other than `except` whose executable is `executable`.
int processes_running(const fs::path& executable, pid_t except) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit) || std::stoi(name) == except) continue;
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) == executable) ++count;
    }
    return count;
}

// A folder of its own under the build tree, removed afterwards.
class InstallFolder {
public:
    InstallFolder() {
        fs::create_directories(KESTOVA_INSTALL_ROOT);
        std::string pattern = (fs::path(KESTOVA_INSTALL_ROOT) / "install-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
        path_ = pattern;
    }
    ~InstallFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class FirstDay : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(artefacts);
        fs::create_directories(artefacts);
        // The install folder the user runs the app from; an update replaces its executable.
        fs::copy_file(KESTOVA_TEST_BIN, installed);
        fs::copy_file(KESTOVA_TEST_MODULE, install.path() / fs::path(KESTOVA_TEST_MODULE).filename());
        expected = fakes::install_year(garmin, core::system_clock()->local_date(), activity_count);
        // Until the day's update, the maker's server offers the running version.
        publish_manifest("0.2.1", "");
        // Claude Desktop is installed and already has another server.
        fs::create_directories(claude_config.parent_path());
        std::ofstream(claude_config) << other_servers;
    }

    void TearDown() override {
        // The keyring lives as long as the session of run_under_display.sh; leave it empty.
        garmin::KeychainTokenStore(platform::system_credential_store()).clear();
    }

    Program::Options app_options(const fs::path& steps) const {
        auto env = home.env();
        env.merge(Environment{
            {"KESTOVA_TEST_SSO_URL", sso.sign_in_url()},
            {"KESTOVA_TEST_DI_AUTH_URL", garmin.base_url()},
            {"KESTOVA_TEST_CONNECT_API_URL", garmin.api_base_url()},
            {"KESTOVA_TEST_UPDATE_ENDPOINT", releases.base_url() + "/quorrel/latest.json"},
            {"KESTOVA_TEST_UPDATE_PUBKEY", keys.public_text()},
            {"KESTOVA_TEST_STEPS", steps.string()},
            {"KESTOVA_TEST_HURRY", hurry},
        });
        return {{installed.string()}, env, Program::Output::File};
    }

    void screenshot(const std::string& name) { e2e::screenshot(artefacts, name); }

    void publish_manifest(const std::string& version, const std::string& signature) {
        releases.serve("/quorrel/latest.json", 200,
                       Json{{"version", version},
                            {"notes", "Charts load faster"},
                            {"pub_date", "2026-01-02T10:00:00Z"},
                            {"platforms",
                             {{"linux-x86_64",
                               {{"signature", signature},
                                {"url", releases.base_url() + "/quorrel/kestova-" + version + ".tar.gz"}}}}}}
                           .dump());
    }

    std::optional<std::string> keyring(std::string_view entry) {
        auto read = platform::system_credential_store()->read(garmin::credential_service, entry);
        EXPECT_TRUE(read.has_value()) << read.error().text();
        return read ? *read : std::nullopt;
    }

    // The sign-in window on the stand-in, its button pressed as the user presses it; the window
    // closes once the landing has given the app its ticket.
    void sign_in_through_the_window(const std::string& shot) {
        const auto gets_before = sso_gets();
        const auto login = display.wait_for_window("Sign in to Garmin", 30s);
        ASSERT_TRUE(login.has_value()) << app->err();
        EXPECT_EQ(display.size(*login), (std::pair{480, 720}));
        ASSERT_TRUE(wait_until([&] { return sso_gets() > gets_before; }, 30s));
        // The stand-in's page has no script to say it is painted; give it a moment.
        std::this_thread::sleep_for(1s);
        screenshot(shot);
        display.click(*login, 240, 120);
        ASSERT_TRUE(wait_until([&] { return display.windows_titled("Sign in to Garmin").empty(); }, 30s))
            << home.log_text();
    }

    std::size_t sso_gets() const {
        const auto seen = sso.seen();
        return std::count_if(seen.begin(), seen.end(), [](const auto& s) { return s.method == "GET"; });
    }

    void expect_the_fixture_year() {
        EXPECT_EQ(count_rows(home.database, "sync_days"), 365);
        EXPECT_EQ(count_rows(home.database, "daily_summary"), expected.daily_summary);
        EXPECT_EQ(count_rows(home.database, "sleep"), expected.sleep);
        EXPECT_EQ(count_rows(home.database, "resting_hr"), expected.resting_hr);
        EXPECT_EQ(count_rows(home.database, "hrv"), expected.hrv);
        EXPECT_EQ(count_rows(home.database, "activities"), expected.activities)
            << garmin.requests("/activitylist-service/").size() << " listings, "
            << garmin.requests("/activity-service/").size() << " splits\n"
            << [&] {
                   std::string t;
                   for (const auto& l : lines_of(read_file(home.dir / "stdout.txt")))
                       if (l.find("activit") != std::string::npos || l.find("sync") != std::string::npos) t += l + "\n";
                   return t.substr(t.size() > 6000 ? t.size() - 6000 : 0);
               }();
        EXPECT_EQ(count_rows(home.database, "activity_laps"), expected.activity_laps);
    }

    // No ticket or token in any record the program wrote: the log file and all of standard output
    // and error (the log file alone restarts when it grows past its limit).
    void expect_no_secret_written() {
        const std::string written = home.log_text() + app->out() + app->err();
        EXPECT_EQ(written.find("firstdaysecret"), std::string::npos);
        for (const auto& secret : secrets)
            EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    }

    void first_start();
    void sign_in();
    void first_sync();
    void connect_claude_desktop();
    void update_while_claude_runs();
    void sign_out_deleting_the_data();
    void close_during_a_sync();

    using Environment = e2e::Environment;
    static constexpr const char* other_servers =
        "{\n  \"mcpServers\": {\n    \"files\": {\n      \"command\": \"npx\",\n      \"args\": [\"-y\", "
        "\"server-filesystem\", \"/home/jane/notes\"]\n    }\n  }\n}\n";

    const fs::path artefacts = KESTOVA_ARTEFACTS;
    Home home;
    // Not under /tmp, which the app rightly refuses to name in Claude's config (emptied at boot).
    InstallFolder install;
    const fs::path installed = install.path() / "kestova";
    testing::TempDir scratch;
    testing::MinisignKeys keys{scratch.path(), "maker"};
    fakes::FakeGarminServer garmin;
    SsoStandIn sso;
    fakes::FakeReleaseServer releases;
    fakes::YearExpectation expected;
    const fs::path claude_config = home.config / "Claude/claude_desktop_config.json";
    Display display;
    std::optional<Program> app;
    std::optional<Steps> steps;
    XWindow main_window = 0;
    // Claude Desktop's MCP session, open from the round trip until the update needs it gone.
    std::optional<fakes::ChildProcess> claude;
    std::vector<std::string> secrets;  // every ticket and token the day has issued
};

// 1. The first start: the sign-in card, the log and its first records, nothing asked of Garmin.
void FirstDay::first_start() {
    ASSERT_FALSE(keyring(garmin::access_entry).has_value()) << "the keyring is not fresh";
    steps.emplace(scratch.path() / "steps-1");
    app.emplace(home.dir.path(), app_options(scratch.path() / "steps-1"));
    const auto card = steps->run(*app, R"js(
        await waitFor("the sign-in button", () => buttonIn(null, "Sign in with Garmin"));
        await painted();
        return {title: title(), text: document.querySelector("main").innerText};
    )js");
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ((*card)["title"], "Kestova");
    EXPECT_EQ((*card)["text"],
              "Kestova\nSign in on Garmin's own page. This app never sees your password.\nSign in with Garmin\n");
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    main_window = *main;
    screenshot("1-sign-in-card");

    std::size_t at = 0;
    const std::string log = home.log_text();
    for (const char* record : {"[INFO][kestova_lib::shell] Kestova 0.2.1 starting",
                               "[DEBUG][kestova_lib::shell] window main shown on app://localhost/index.html",
                               "[DEBUG][kestova_lib::shell] bridge: auth_status (id 1)"}) {
        at = log.find(record, at);
        EXPECT_NE(at, std::string::npos) << record << "\n" << log;
    }
    EXPECT_NE(log.find("sync scheduler tick: due=false signed_in=false running=false first_sync_done=false"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(home.log));
    // Nothing went to Garmin or its sign-in page; the one request of a first start is the
    // update check at the maker's server, which offers nothing newer.
    EXPECT_TRUE(garmin.requests().empty());
    EXPECT_TRUE(sso.seen().empty());
    EXPECT_TRUE(wait_until([&] { return !releases.requested_paths().empty(); }, 30s));
    for (const auto& path : releases.requested_paths())
        EXPECT_EQ(path, "/quorrel/latest.json");
}

// 2. Sign-in through the sign-in window: tokens in the keyring, the dashboard under the profile's
// name, and no ticket or token in the log.
void FirstDay::sign_in() {
    const auto pressed = steps->run(*app, R"js(
        await click("Sign in with Garmin");
        return "pressed";
    )js");
    ASSERT_TRUE(pressed.has_value());
    ASSERT_NO_FATAL_FAILURE(sign_in_through_the_window("2-sign-in-window"));

    const auto dashboard = steps->run(*app, R"js(
        await waitFor("the profile's name", () => title() === "Jane Runner");
        await waitForText("Sync your last 12 months");
        await painted();
        return {title: title(), events: window.__seen.map((e) => e.name).filter((n) => n.startsWith("login://"))};
    )js");
    ASSERT_TRUE(dashboard.has_value());
    EXPECT_EQ((*dashboard)["title"], "Jane Runner");
    EXPECT_EQ((*dashboard)["events"], Json::array({"login://done"}));
    screenshot("2-signed-in");

    // The stand-in saw its page, then the form with the cookie it had set; the landing never
    // reached it (the app took the ticket from the address before any request).
    const auto seen = sso.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method + " " + seen[0].path + " " + seen[0].cookie, std::string("GET ") + sso_path + " ");
    EXPECT_EQ(seen[1].method + " " + seen[1].cookie, "POST GARMIN-SSO-GUID=visit-1");
    const auto grants = garmin.requests("/di-oauth2-service/oauth/token");
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_NE(grants[0].body.find(SsoStandIn::ticket(1)), std::string::npos) << grants[0].body;

    const auto access = keyring(garmin::access_entry);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(*access, garmin.current_access_token());
    const auto meta = keyring(garmin::meta_entry);
    ASSERT_TRUE(meta.has_value());
    EXPECT_NE(meta->find(garmin.current_refresh_token()), std::string::npos);

    const std::string log = home.log_text();
    EXPECT_NE(log.find("[kestova_lib::auth] login window navigation: http://127.0.0.1/app?ticket=ST-***"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[kestova_lib::auth] login: tokens stored for client"), std::string::npos) << log;
    secrets.insert(secrets.end(),
                   {SsoStandIn::ticket(1), garmin.current_access_token(), garmin.current_refresh_token()});
    expect_no_secret_written();
}

// 3. The first sync from the window: live progress, then the cards, charts and activities of the
// fixture year; garmin.db holds exactly the fixture's rows.
void FirstDay::first_sync() {
    const auto progress = steps->run(*app, R"js(
        await click("Sync now");
        const bar = await waitFor("the progress bar", () => {
            const bar = document.querySelector('[role="progressbar"]');
            return bar && Number(bar.getAttribute("aria-valuenow")) > 0 ? bar : null;
        });
        await painted();
        return {value: Number(bar.getAttribute("aria-valuenow")), status: document.querySelector('[role="status"]')?.innerText,
                finished: seen("sync://finished").length,
                filled: 100 * bar.firstElementChild.getBoundingClientRect().width / bar.getBoundingClientRect().width};
    )js");
    ASSERT_TRUE(progress.has_value());
    EXPECT_EQ((*progress)["finished"], 0) << progress->dump();
    EXPECT_GT((*progress)["value"].get<double>(), 0.0);
    // What the bar paints is what it says.
    EXPECT_NEAR((*progress)["filled"].get<double>(), (*progress)["value"].get<double>(), 2.0) << progress->dump();
    screenshot("3-sync-progress");

    const auto dashboard = steps->run(*app, R"js(
        await waitFor("the end of the sync", () => seen("sync://finished").length > 0, 120000);
        await waitFor("the activities table", () => document.querySelectorAll("table tbody tr").length > 0);
        await waitFor("three charts", () => document.querySelectorAll("svg.recharts-surface").length >= 3);
        await waitFor("the sync bar", () => /Last synced/.test(document.body.innerText));
        await sleep(300);
        await painted();
        const days = seen("sync://progress").filter((e) => e.payload.phase === "days").map((e) => e.payload.done);
        return {finished: seen("sync://finished").map((e) => e.payload),
                dayEvents: days.length, increasing: days.every((d, i) => i === 0 || d > days[i - 1]),
                rows: document.querySelectorAll("table tbody tr").length,
                charts: document.querySelectorAll("svg.recharts-surface").length,
                noData: (document.body.innerText.match(/No data for this range/g) ?? []).length,
                headings: [...document.querySelectorAll("h2, h3")].map((h) => h.textContent)};
    )js",
                                      180s);
    ASSERT_TRUE(dashboard.has_value());
    EXPECT_EQ((*dashboard)["dayEvents"], 365) << dashboard->dump();
    EXPECT_EQ((*dashboard)["increasing"], true);
    ASSERT_EQ((*dashboard)["finished"].size(), 1u);
    EXPECT_EQ((*dashboard)["finished"][0]["ok"], true) << dashboard->dump();
    EXPECT_GT((*dashboard)["rows"].get<int>(), 0);
    EXPECT_GE((*dashboard)["charts"].get<int>(), 3);
    EXPECT_EQ((*dashboard)["noData"], 0) << dashboard->dump();
    screenshot("3-dashboard");
    expect_the_fixture_year();
}

// 4. Claude Desktop connected on a config that has another server: the dialog's success text,
// the merged file and its backup; then the MCP exchange Claude makes, started from the command
// the file names.
void FirstDay::connect_claude_desktop() {
    const auto dialog = steps->run(*app, R"js(
        await click("Connect to your AI");
        const dialog = await waitFor("the dialog", () => document.querySelector('[role="dialog"]'));
        await click("Connect", dialog);
        await waitForText("Connected. One more step: restart Claude Desktop.", dialog);
        await painted();
        return dialog.innerText;
    )js");
    ASSERT_TRUE(dialog.has_value());
    screenshot("4-claude-connected");
    const std::string text = dialog->get<std::string>();
    EXPECT_NE(text.find("Connected. One more step: restart Claude Desktop."), std::string::npos) << text;

    std::vector<fs::path> backups;
    for (const auto& entry : fs::directory_iterator(claude_config.parent_path())) {
        if (entry.path().filename().string().starts_with("claude_desktop_config.json.bak-")) {
            backups.push_back(entry.path());
        }
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(read_file(backups[0]), other_servers);
    EXPECT_NE(text.find(backups[0].string()), std::string::npos) << text;
    const auto config = core::parse_json(read_file(claude_config));
    ASSERT_TRUE(config.has_value());
    const Json& servers = (*config)["mcpServers"];
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers.begin().key(), "files");
    EXPECT_EQ(servers["files"], core::parse_json(other_servers).value()["mcpServers"]["files"]);
    EXPECT_EQ(servers["kestova"],
              (Json{{"command", fs::canonical(installed).string()}, {"args", Json::array({"--mcp-stdio"})}}));

    const auto closed = steps->run(*app, R"js(
        document.querySelector('[role="dialog"] button[aria-label="Close"]').click();
        await waitFor("the dialog to close", () => !document.querySelector('[role="dialog"]'));
        return "closed";
    )js");
    ASSERT_TRUE(closed.has_value());

    // Claude Desktop starts the server it was given and asks its first questions.
    const auto answers = scratch.path() / "claude-answers.json";
    claude.emplace(std::vector<std::string>{NODE_PATH, CLAUDE_ROUND_TRIP, claude_config.string(),
                                            home.dir.path().string(), answers.string()});
    ASSERT_TRUE(wait_until([&] { return fs::exists(answers); }, 60s)) << "no MCP answers";
    const Json got = core::parse_json(read_file(answers)).value();
    EXPECT_EQ(got["server"], (Json{{"name", "Zuvaza VOV"}, {"version", "0.2.1"}}));
    EXPECT_EQ(got["tools"].size(), 8u) << got["tools"].dump();
    std::map<std::string, std::int64_t> tables;
    for (const auto& table : got["overview"]["databases"][0]["tables"])
        tables[table["name"].get<std::string>()] = table["row_count"].get<std::int64_t>();
    EXPECT_EQ(tables["daily_summary"], expected.daily_summary);
    EXPECT_EQ(tables["activities"], expected.activities);
    EXPECT_EQ(tables["activity_laps"], expected.activity_laps);
    EXPECT_EQ(got["overview"]["databases"][0]["path"], fs::canonical(home.database).string());
    EXPECT_EQ(static_cast<std::int64_t>(got["activities"].size()), std::min<std::int64_t>(expected.activities, 100));
    EXPECT_TRUE(got["sync"]["last_success_at"].is_string()) << got["sync"].dump();
}

// 5. An update from the maker's server: held while Claude's MCP server runs the executable;
// once it has gone, installed into the install folder and restarted into.
void FirstDay::update_while_claude_runs() {
    // The release: the test build linked as the next version, archived and signed here.
    const std::string module_name = std::string("kestova-desktop-") + KESTOVA_NEXT_VERSION + ".so";
    const std::string archive =
        testing::make_tar_gz({{"kestova", read_file(KESTOVA_NEXT_BIN)}, {module_name, read_file(KESTOVA_NEXT_MODULE)}});
    releases.serve(std::string("/quorrel/kestova-") + KESTOVA_NEXT_VERSION + ".tar.gz", 200, archive);
    publish_manifest(KESTOVA_NEXT_VERSION, keys.sign(scratch.path(), archive));
    const std::string old_executable = read_file(installed);

    const auto held = steps->run(*app, R"js(
        await click("Debug");
        await click("Check for updates");
        await waitForText("Update 0.2.2 available");
        await click("Install & restart");
        await waitForText("Quit Claude Desktop and any other AI app using Kestova, then install.");
        await sleep(800);  // the toast's entrance
        await painted();
        return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.innerText.trim());
    )js",
                                 120s);
    ASSERT_TRUE(held.has_value());
    screenshot("5-update-held");
    EXPECT_EQ(read_file(installed), old_executable);
    EXPECT_FALSE(fs::exists(install.path() / module_name));
    EXPECT_NE(home.log_text().find("update 0.2.2 offered (running 0.2.1)"), std::string::npos) << home.log_text();

    // Claude Desktop quits; its server goes with it.
    claude->close_input();
    EXPECT_EQ(claude->rest_of_output(), "closed\n");
    EXPECT_EQ(claude->wait(), 0);
    claude.reset();
    const auto executable = fs::canonical(installed);
    ASSERT_TRUE(wait_until([&] { return processes_running(executable, app->pid()) == 0; }, 30s));

    const auto pressed = steps->run(*app, R"js(
        await click("Install & restart");
        return "pressed";
    )js");
    ASSERT_TRUE(pressed.has_value());
    const std::string started = std::string("Kestova ") + KESTOVA_NEXT_VERSION + " starting";
    ASSERT_TRUE(wait_until(
        [&] {
            const auto log = home.log_text();
            const auto at = log.find(started);
            return at != std::string::npos && log.find("bridge: auth_status", at) != std::string::npos;
        },
        120s))
        << home.log_text() << app->err();
    EXPECT_NE(home.log_text().find("update 0.2.2 installed"), std::string::npos);
    EXPECT_NE(home.log_text().find("restarting " + executable.string()), std::string::npos);
    EXPECT_EQ(read_file(installed), read_file(KESTOVA_NEXT_BIN));
    EXPECT_EQ(read_file(install.path() / module_name), read_file(KESTOVA_NEXT_MODULE));
    EXPECT_EQ(names_in(install.path()), (std::set<std::string>{"kestova", "kestova-desktop-0.2.1.so", module_name}));

    // The restarted program is the new version, and the page does not report a failed install.
    const auto restarted = steps->run(*app, R"js(
        await waitFor("the profile's name", () => title() === "Jane Runner");
        await click("Debug");
        await waitForText("Version: 0.2.2");
        await sleep(500);
        await painted();
        return {title: title(), failed: hasText("The update could not be installed")};
    )js");
    ASSERT_TRUE(restarted.has_value());
    EXPECT_EQ((*restarted)["failed"], false);
    screenshot("5-restarted-into-0.2.2");
}

// 6. Sign-out with "Also delete my synced data": the files and the keyring entries gone, the
// sign-in card back; a new sign-in reaches the stand-in without its earlier cookie.
void FirstDay::sign_out_deleting_the_data() {
    const auto ticked = steps->run(*app, R"js(
        await click("Debug");  // closed again, for a tidy picture
        await click("Sign out");
        const box = await waitFor("the sign-out dialog", () => document.querySelector('[role="alertdialog"]'));
        box.querySelector('[role="checkbox"]').click();
        await waitFor("the tick", () => box.querySelector('[role="checkbox"]').getAttribute("aria-checked") === "true");
        await painted();
        return box.innerText;
    )js");
    ASSERT_TRUE(ticked.has_value());
    EXPECT_NE(ticked->get<std::string>().find("Also delete my synced data"), std::string::npos);
    screenshot("6-sign-out-dialog");

    const auto signed_out = steps->run(*app, R"js(
        await click("Sign out", document.querySelector('[role="alertdialog"]'));
        await waitFor("the sign-in card", () => buttonIn(null, "Sign in with Garmin"));
        await painted();
        return {title: title(), signedOut: seen("auth://signed-out").length};
    )js");
    ASSERT_TRUE(signed_out.has_value());
    EXPECT_EQ((*signed_out)["title"], "Kestova");
    EXPECT_EQ((*signed_out)["signedOut"], 1);
    screenshot("6-signed-out");
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(home.database.string() + suffix)) << suffix;
    EXPECT_FALSE(keyring(garmin::access_entry).has_value());
    EXPECT_FALSE(keyring(garmin::meta_entry).has_value());

    const auto pressed = steps->run(*app, R"js(
        await click("Sign in with Garmin");
        return "pressed";
    )js");
    ASSERT_TRUE(pressed.has_value());
    ASSERT_NO_FATAL_FAILURE(sign_in_through_the_window("6-sign-in-again"));
    const auto seen = sso.seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].method + " " + seen[2].cookie, "GET ") << "the earlier cookie survived the sign-out";
    EXPECT_EQ(seen[3].method + " " + seen[3].cookie, "POST GARMIN-SSO-GUID=visit-2");

    const auto again = steps->run(*app, R"js(
        await waitFor("the profile's name", () => title() === "Jane Runner");
        await waitForText("Sync your last 12 months");
        return title();
    )js");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(keyring(garmin::access_entry), garmin.current_access_token());
    secrets.insert(secrets.end(),
                   {SsoStandIn::ticket(2), garmin.current_access_token(), garmin.current_refresh_token()});
    expect_no_secret_written();
}

// 7. The window closed during a sync: the program ends with 0 within a second, and the next
// start syncs on from where it stopped.
void FirstDay::close_during_a_sync() {
    // Days come slower now, so the window is surely closed in the middle of them.
    garmin.add_fault(fakes::Fault::slow(40ms, "/usersummary-service/", -1));
    const auto syncing = steps->run(*app, R"js(
        await click("Sync now");
        await waitFor("a hundred days", () => seen("sync://progress").some((e) => e.payload.phase === "days" && e.payload.done >= 100), 120000);
        return seen("sync://finished").length;
    )js");
    ASSERT_TRUE(syncing.has_value());
    EXPECT_EQ(*syncing, 0);
    screenshot("7-syncing");
    e2e::close_and_expect_exit(display, main_window, *app, home);
    expect_no_secret_written();
    const auto final_days = select_count(home.database, "SELECT count(*) FROM sync_days WHERE status = 'final'");
    EXPECT_GE(final_days, 99);
    EXPECT_LT(final_days, 365);
    // The days come first; the activities phase had not begun.
    EXPECT_EQ(count_rows(home.database, "activities"), 0);

    garmin.clear_faults();
    garmin.clear_requests();
    steps.emplace(scratch.path() / "steps-2");
    app.emplace(home.dir.path(), app_options(scratch.path() / "steps-2"));
    const auto paused = steps->run(*app, R"js(
        await waitFor("the profile's name", () => title() === "Jane Runner");
        await waitForText("Sync paused at");
        await waitFor("the Continue button", () => buttonIn(null, "Continue"));
        await painted();
        return document.querySelector("main").innerText.match(/Sync paused at [0-9,]+ days/)[0];
    )js");
    ASSERT_TRUE(paused.has_value());
    screenshot("7-sync-paused");
    const auto main = display.wait_for_window("Kestova", 10s);
    ASSERT_TRUE(main.has_value());
    main_window = *main;

    const auto synced = steps->run(*app, R"js(
        await click("Continue");
        await waitFor("the end of the sync", () => seen("sync://finished").length > 0, 120000);
        await waitFor("the sync bar", () => /Last synced/.test(document.body.innerText));
        await waitFor("the activities table", () => document.querySelectorAll("table tbody tr").length > 0);
        await sleep(300);
        await painted();
        return seen("sync://finished").map((e) => e.payload);
    )js",
                                   180s);
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(*synced, Json::array({Json{{"ok", true}}}));
    screenshot("7-synced-on");
    // Only the days that were not final yet were asked for again.
    EXPECT_EQ(static_cast<std::int64_t>(garmin.requests("/usersummary-service/").size()), 365 - final_days);
    expect_the_fixture_year();
}

TEST_F(FirstDay, ANewUsersFirstDay) {
    ASSERT_NO_FATAL_FAILURE(first_start());
    ASSERT_NO_FATAL_FAILURE(sign_in());
    ASSERT_NO_FATAL_FAILURE(first_sync());
    ASSERT_NO_FATAL_FAILURE(connect_claude_desktop());
    ASSERT_NO_FATAL_FAILURE(update_while_claude_runs());
    ASSERT_NO_FATAL_FAILURE(sign_out_deleting_the_data());
    ASSERT_NO_FATAL_FAILURE(close_during_a_sync());
    e2e::close_and_expect_exit(display, main_window, *app, home);
    expect_no_secret_written();
}

}  // namespace
}  // namespace kestova
