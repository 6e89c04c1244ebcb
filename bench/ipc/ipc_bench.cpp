// ipc_bench [benchmark flags] GARMIN_DB
//
// The four read commands of the desktop for the last year of the ten-year file (make-bench-db),
// each through invoke_handler as the page sends it: the task hop, the read on the kept read-only
// connection and the rows written as the JSON text the bridge sends. Beside them, the MCP tools for the same range,
// in-process (each call opens its own connection, as the MCP mode does). The file is copied to a temporary folder
// first.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/json.hpp"
#include "desktop/app.hpp"
#include "desktop/headless_host.hpp"
#include "desktop/invoke_handler.hpp"
#include "desktop/tasks.hpp"
#include "mcp/server.hpp"

namespace {

namespace fs = std::filesystem;
using kestova::core::Json;

// The last synthetic day is 2025-12-28; a year is the 365 days up to it.
const Json year_range = {{"start", "2024-12-29"}, {"end", "2025-12-28"}};

struct Scratch {
    fs::path folder;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "kestova-ipc-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::exit(1);
        folder = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

kestova::desktop::AppHandle make_app(const fs::path& database) {
    auto app = std::make_shared<kestova::desktop::App>();
    app->db = std::make_shared<kestova::db::Db>(database);
    app->host = std::make_shared<kestova::desktop::HeadlessHost>();
    app->tasks = std::make_shared<kestova::desktop::TaskRunner>();
    return app;
}

// One invoke through the handler; the answer as the text the bridge would send.
std::string invoke(const kestova::desktop::AppHandle& app, const std::string& command, const Json& args) {
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    const auto deliver = [&](bool ok, std::string text) { answered.set_value({ok, std::move(text)}); };
    kestova::desktop::Invoke call{
        command, args,
        kestova::desktop::Responder([&](bool ok, Json value) { deliver(ok, kestova::core::to_compact_json(value)); },
                                    deliver)};
    if (!kestova::desktop::invoke_handler(app, call)) std::exit(1);
    auto [ok, text] = answer.get();
    if (!ok) {
        fmt::print(stderr, "ipc_bench: {} rejected: {}\n", command, text);
        std::exit(1);
    }
    return text;
}

// Over repetitions: the run least disturbed by the rest of the machine.
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void ipc_benchmark(benchmark::State& state, const kestova::desktop::AppHandle& app, const std::string& command,
                   const Json& args) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = invoke(app, command, args).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void mcp_benchmark(benchmark::State& state, const kestova::mcp::McpServer& server, const std::string& tool,
                   const Json& arguments) {
    const auto* found = server.find_tool(tool);
    if (!found) std::exit(1);
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto result = found->handler(server, arguments);
        if (!result) std::exit(1);
        bytes = (*result)["content"][0]["text"].get_ref<const std::string&>().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        fmt::print(stderr, "usage: ipc_bench [benchmark flags] GARMIN_DB\n");
        return 2;
    }
    Scratch scratch;
    const fs::path database = scratch.folder / "garmin.db";
    fs::copy_file(argv[1], database);
    const auto app = make_app(database);
    const auto server = kestova::mcp::mcp_tool_router(database);
    Json limit_100 = year_range;
    limit_100["limit"] = 100;
    const Json mcp_year = {{"start_date", "2024-12-29"}, {"end_date", "2025-12-28"}};
    Json mcp_limit_100 = mcp_year;
    mcp_limit_100["limit"] = 100;

    const auto ipc = [&](const std::string& name, const std::string& command, Json args) {
        benchmark::RegisterBenchmark(("ipc/" + name).c_str(),
                                     [=](benchmark::State& state) { ipc_benchmark(state, app, command, args); })
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->ComputeStatistics("min", fastest);
    };
    const auto mcp = [&](const std::string& name, const std::string& tool, Json arguments) {
        benchmark::RegisterBenchmark(
            ("mcp/" + name).c_str(),
            [=, &server](benchmark::State& state) { mcp_benchmark(state, server, tool, arguments); })
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->ComputeStatistics("min", fastest);
    };
    ipc("get_daily_summary/1_year", "get_daily_summary", year_range);
    mcp("get_daily_summary/1_year", "get_daily_summary", mcp_year);
    ipc("get_sleep/1_year", "get_sleep", year_range);
    mcp("get_sleep/1_year", "get_sleep", mcp_year);
    ipc("get_heart/1_year", "get_heart", year_range);
    mcp("get_resting_hr/1_year", "get_resting_hr", mcp_year);
    mcp("get_hrv/1_year", "get_hrv", mcp_year);
    ipc("list_activities/1_year", "list_activities", year_range);
    ipc("list_activities/1_year_limit_100", "list_activities", limit_100);
    mcp("list_activities/1_year_limit_100", "list_activities", mcp_limit_100);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
