// A first sync of a year with 200 activities, on the real clock, against the fake Garmin
// server answering at once. The request spacing sets the floor: R requests take at least
// (R - 1) x 300 ms. The sync must stay within 1.02 x that floor and under 3 s of CPU time.
// The sync runs as sync-driver, a process of its own, so that its CPU time and peak memory are
// its own and not the fake server's.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/time.hpp"
#include "fakes/child_process.hpp"
#include "fakes/garmin_year.hpp"
#include "fakes/sync_harness.hpp"

int main() {
    using namespace kestova;
    using namespace std::chrono;

    fakes::TempDir dir;
    fakes::FakeGarminServer server;
    const auto expected = fakes::install_year(server, core::system_clock()->local_date(), 200);
    server.add_valid_tokens("access-bench", "refresh-bench");
    const auto tokens_path = dir.path() / "tokens.json";
    std::ofstream(tokens_path) << core::to_compact_json(core::Json{
        {"access_token", "access-bench"},
        {"refresh_token", "refresh-bench"},
        {"client_id", "GARMIN_CONNECT_MOBILE_ANDROID_DI"},
        {"expires_at", core::format_rfc3339_seconds(core::to_timestamp(system_clock::now() + hours{6})).value()}});

    const auto started = steady_clock::now();
    fakes::ChildProcess driver({SYNC_DRIVER_PATH, "--connect-base", server.api_base_url(), "--diauth-base",
                                server.base_url(), "--tokens", tokens_path.string(), "--db",
                                (dir.path() / "garmin.db").string()});
    while (driver.next_error_line()) {
    }
    const std::string output = driver.rest_of_output();
    const int exit_status = driver.wait();
    const double wall = duration<double>(steady_clock::now() - started).count();

    std::size_t requests = 0;
    for (const auto& request : server.requests()) {
        requests += request.path.starts_with("/di-oauth2-service/") ? 0 : 1;
    }
    const auto status = core::parse_json(output);
    const bool complete = exit_status == 0 && status && (*status)["lastError"].is_null() &&
                          (*status)["rowCounts"]["activities"] == expected.activities &&
                          (*status)["rowCounts"]["dailySummary"] == expected.daily_summary;

    const rusage& usage = driver.usage();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    const double floor = static_cast<double>(requests - 1) * 0.3;
    const double limit = 1.02 * floor;
    std::printf("requests R            %zu\n", requests);
    std::printf("floor (R-1) x 0.3 s   %.1f s\n", floor);
    std::printf("wall time             %.1f s (%.4f x floor; limit %.1f s)\n", wall, wall / floor, limit);
    std::printf("CPU time              %.2f s (user %.2f, system %.2f; limit 3 s)\n", cpu,
                usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
                usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6);
    std::printf("peak memory (RSS)     %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("sync complete         %s\n", complete ? "yes" : "no");
    const bool pass = complete && wall <= limit && cpu < 3.0;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
