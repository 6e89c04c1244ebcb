#pragma once
// A fake Garmin on loopback with the real clients pointed at it, a fake clock and an in-memory
// credential store: what most Garmin tests start from.

#include <memory>
#include <ostream>

#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "core/clock.hpp"
#include "core/logging.hpp"
#include "fakes/fake_garmin_server.hpp"
#include "fakes/memory_credential_store.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"

namespace kestova::core {
inline void PrintTo(const AppError& error, std::ostream* out) { *out << error.debug_text(); }
}  // namespace kestova::core

namespace kestova::garmin::testing {

inline const std::chrono::sys_seconds test_start =
    std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{6};

inline HttpConfig loopback_http(std::chrono::milliseconds timeout = std::chrono::milliseconds{3000}) {
    return HttpConfig{timeout, true, 64 * 1024 * 1024};
}

// Captures every log line of every logger while it lives, as "<target> <level>: <message>".
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) { core::add_log_sink(sink_); }
    ~LogCapture() { core::remove_log_sink(sink_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const {
        std::scoped_lock lock(sink_->lines_mutex);
        return sink_->lines;
    }

private:
    struct Sink final : spdlog::sinks::base_sink<std::mutex> {
        mutable std::mutex lines_mutex;
        std::vector<std::string> lines;
        void sink_it_(const spdlog::details::log_msg& message) override {
            std::scoped_lock lock(lines_mutex);
            const auto level = spdlog::level::to_string_view(message.level);
            lines.push_back(std::string(message.logger_name.data(), message.logger_name.size()) + " " +
                            std::string(level.data(), level.size()) + ": " +
                            std::string(message.payload.data(), message.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<Sink> sink_;
};

struct Harness {
    fakes::FakeGarminServer server;
    std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>(test_start);
    std::shared_ptr<fakes::MemoryCredentialStore> credentials = std::make_shared<fakes::MemoryCredentialStore>();
    KeychainTokenStore store{credentials};
    std::shared_ptr<DiAuthClient> di = DiAuthClient::create({server.base_url(), loopback_http(), clock}).value();
    std::shared_ptr<GarminApi> api = GarminApi::create({server.api_base_url(), loopback_http(), clock}).value();
    Session session{clock};
    int expired = 0;
    int tickets_used = 0;
    AuthExpiredNotifier notify = [this] {
        ++expired;
        api->reset_profile();
    };

    RequestContext context() { return {session, store, *di, notify}; }

    core::Timestamp now() const { return core::to_timestamp(clock->utc_now()); }

    // Signs in through the token endpoint as the sign-in flow does, and stores the tokens.
    // Each call uses a fresh ticket unless one is given: the fake takes a ticket only once.
    Tokens sign_in(std::string ticket = {}) {
        if (ticket.empty()) {
            ticket = "ST-0123456-abcdefghij" + std::to_string(++tickets_used) + "-cas";
        }
        const auto guard = session.lock();
        Tokens tokens = di->exchange_service_ticket(ticket).value();
        store.save(tokens).value();
        return tokens;
    }
};

}  // namespace kestova::garmin::testing
