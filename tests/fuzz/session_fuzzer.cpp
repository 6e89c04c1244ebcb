// A session fed one fuzzed line after another, over a small garmin.db. Every answer must be one
// line of JSON that answers JSON-RPC 2.0, whatever came in.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/store.hpp"
#include "db/sync_state.hpp"
#include "db/table.hpp"
#include "db/tables/activity.hpp"
#include "mcp/server.hpp"
#include "mcp/session.hpp"

using namespace kestova;

namespace {

// fixture_path() first calls this before it registers the exit handler, so the path is destroyed
// after the handler has used it.
std::filesystem::path& fixture_folder() {
    static std::filesystem::path folder;
    return folder;
}

std::filesystem::path fixture_path() {
    std::string folder = (std::filesystem::temp_directory_path() / "kestova-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the string holds the real folder name afterwards.
    if (!::mkdtemp(folder.data())) std::abort();
    fixture_folder() = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(fixture_folder(), ignored);
    });
    const auto path = std::filesystem::path(folder) / "garmin.db";
    auto c = db::open_read_write(path);
    if (!c) std::abort();
    const std::string_view day_columns[] = {"day", "steps", "moderate_activity_time", "raw_json"};
    for (const char* day : {"2024-03-01", "2024-03-02"}) {
        // Same order as day_columns, since values are paired with columns by position.
        const db::SqlValue values[] = {std::string(day), std::int64_t{1000}, std::string("00:10:00"),
                                       std::string("{}")};
        if (!db::upsert_row(*c, "daily_summary", day_columns, values)) std::abort();
    }
    db::ActivityRow a;
    a.activity_id = "1";
    a.start_time = "2024-03-01T07:00:00Z";
    a.sport = "running";
    a.raw_json = "{}";
    if (!db::upsert_activity(*c, a)) std::abort();
    if (!c->execute("INSERT INTO activity_laps (activity_id, lap, raw_json) VALUES ('1', 0, '{}')")) std::abort();
    if (!db::upsert_sync_state(*c, "last_attempt_started_at", "2024-03-02T00:00:00Z", "2024-03-02T00:00:00Z"))
        std::abort();
    // The stored error lacks its closing brace, so whatever reads it back meets text that is not
    // valid JSON.
    if (!db::upsert_sync_state(*c, "last_error", "{\"kind\":\"Http\"", "x")) std::abort();
    return path;
}

const mcp::McpServer& server() {
    // Built once and shared by all inputs. Its construction ends after the exit handler is
    // registered, so at exit the server is destroyed before its folder is removed.
    static const mcp::McpServer instance = mcp::mcp_tool_router(fixture_path());
    return instance;
}

void check(const std::optional<std::string>& answer) {
    // Having no answer is accepted; the checks apply only to a line that got one.
    if (!answer) return;
    if (answer->find('\n') != std::string::npos) std::abort();
    const auto parsed = core::Json::parse(*answer, nullptr, false);
    // A failed parse yields a discarded value instead of throwing, and is_object() rejects it
    // before value() is called, which would throw on anything but an object.
    if (!parsed.is_object() || parsed.value("jsonrpc", "") != "2.0" || !parsed.contains("id")) std::abort();
    // Exactly one of the two must be present: both or neither aborts.
    if (parsed.contains("result") == parsed.contains("error")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    mcp::Session session(server());
    // Half the inputs start in a served session, so that the fuzzer need not find initialize.
    if (!input.empty() && (input.front() & 1)) {
        check(session.handle_line(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"f","version":"1"}}})"));
        input.remove_prefix(1);
    }
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        check(session.handle_line(input.substr(0, end)));
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last line forever.
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + 1);
    }
    // Run after every input, so the too-long answer is checked in whatever state the lines left
    // the session.
    check(std::optional<std::string>(session.handle_too_long(size)));
    return 0;
}
