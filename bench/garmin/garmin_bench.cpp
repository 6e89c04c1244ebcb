// 100 authenticated Connect reads through Session and GarminApi against the fake Garmin server on
// 127.0.0.1, on the real clock. Reports the gaps between request starts (none may be under 300 ms;
// the mean should stay under 305 ms) and the CPU time the calling thread spent per request
// (target: under 1 ms). Exits non-zero when a target is missed.
//
// A start is the instant GarminApi records for its spacing, read through a clock that remembers
// its readings; the server's arrival times are shown beside them, and they also carry the
// scheduling jitter of the server's threads on a busy machine.

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numeric>

#include <nlohmann/json.hpp>

#include "fakes/fake_garmin_server.hpp"
#include "fakes/memory_credential_store.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"

using namespace kestova;
using namespace std::chrono;

namespace {

// The system clock, remembering every precise monotonic reading. GarminApi reads it twice per
// attempt, before its spacing wait and at the start it records, so every second reading is a start.
class RecordingClock final : public core::Clock {
public:
    system_clock::time_point utc_now() const override { return inner_->utc_now(); }
    year_month_day local_date() const override { return inner_->local_date(); }
    Milliseconds monotonic_now() const override { return inner_->monotonic_now(); }
    nanoseconds monotonic_now_precise() const override {
        const auto now = inner_->monotonic_now_precise();
        std::scoped_lock lock(mutex_);
        readings_.push_back(now);
        return now;
    }
    bool sleep_for(Milliseconds duration, std::stop_token stop) const override {
        return inner_->sleep_for(duration, std::move(stop));
    }
    std::vector<nanoseconds> starts() const {
        std::scoped_lock lock(mutex_);
        std::vector<nanoseconds> out;
        for (std::size_t i = 1; i < readings_.size(); i += 2)
            out.push_back(readings_[i]);
        return out;
    }

private:
    std::shared_ptr<const core::Clock> inner_ = core::system_clock();
    mutable std::mutex mutex_;
    mutable std::vector<nanoseconds> readings_;
};

struct Gaps {
    double min, mean, max;
};

template <class Instant>
Gaps gaps_of(const std::vector<Instant>& instants) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < instants.size(); ++i) {
        gaps.push_back(duration<double, std::milli>(instants[i] - instants[i - 1]).count());
    }
    return {*std::min_element(gaps.begin(), gaps.end()),
            std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size()),
            *std::max_element(gaps.begin(), gaps.end())};
}

nanoseconds thread_cpu_time() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return seconds{now.tv_sec} + nanoseconds{now.tv_nsec};
}

}  // namespace

int main() {
    constexpr int requests = 100;
    fakes::FakeGarminServer server;
    const garmin::HttpConfig http{milliseconds{20'000}, true, 64 * 1024 * 1024};
    const auto clock = std::make_shared<RecordingClock>();
    auto di = garmin::DiAuthClient::create({server.base_url(), http, clock}).value();
    auto api = garmin::GarminApi::create({server.api_base_url(), http, clock}).value();
    garmin::KeychainTokenStore store(std::make_shared<fakes::MemoryCredentialStore>());
    garmin::Session session;
    store.save(di->exchange_service_ticket("ST-bench-cas").value()).value();
    const garmin::AuthExpiredNotifier notify = [] {};
    const std::string url = api->build_url({"hrv-service", "hrv", "2025-01-01"}).value();
    server.set_hrv(year{2025} / 1 / 1, nlohmann::ordered_json{{"hrvSummary", {{"lastNightAvg", 48}}}});
    server.clear_requests();
    const std::size_t readings_before = clock->starts().size();

    const auto cpu_before = thread_cpu_time();
    const auto wall_before = steady_clock::now();
    for (int i = 0; i < requests; ++i) {
        const auto answer = session.get_json(*api, url, store, *di, notify);
        if (!answer || !*answer) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 1;
        }
    }
    const auto wall = steady_clock::now() - wall_before;
    const auto cpu = thread_cpu_time() - cpu_before;

    const auto log = server.requests("/hrv-service");
    std::vector<steady_clock::time_point> arrivals;
    for (const auto& request : log)
        arrivals.push_back(request.arrived);
    const auto all_starts = clock->starts();
    const std::vector<nanoseconds> starts(all_starts.begin() + static_cast<std::ptrdiff_t>(readings_before),
                                          all_starts.end());
    const Gaps start_gaps = gaps_of(starts);
    const Gaps arrival_gaps = gaps_of(arrivals);
    const double cpu_per_request = duration<double, std::milli>(cpu).count() / requests;

    std::printf("requests                  %zu (starts recorded: %zu)\n", log.size(), starts.size());
    std::printf("wall time                 %.1f s\n", duration<double>(wall).count());
    std::printf("start gap min/mean/max    %.3f / %.3f / %.3f ms\n", start_gaps.min, start_gaps.mean, start_gaps.max);
    std::printf("arrival gap min/mean/max  %.3f / %.3f / %.3f ms (server side)\n", arrival_gaps.min, arrival_gaps.mean,
                arrival_gaps.max);
    std::printf("CPU per request           %.3f ms (calling thread)\n", cpu_per_request);
    const bool ok = log.size() == requests && starts.size() == requests && start_gaps.min >= 300.0 &&
                    start_gaps.mean < 305.0 && cpu_per_request < 1.0;
    std::printf("%s\n", ok ? "targets met" : "TARGET MISSED");
    return ok ? 0 : 1;
}
