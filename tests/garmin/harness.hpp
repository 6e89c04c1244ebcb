#pragma once
// A fake Garmin on loopback with the real clients pointed at it, a fake clock and an in-memory
// credential store: what most Garmin tests start from.

#include <memory>
#include <ostream>

#include "core/clock.hpp"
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
    return HttpConfig{timeout, true};
}

struct Harness {
    fakes::FakeGarminServer server;
    std::shared_ptr<core::FakeClock> clock = std::make_shared<core::FakeClock>(test_start);
    std::shared_ptr<fakes::MemoryCredentialStore> credentials = std::make_shared<fakes::MemoryCredentialStore>();
    KeychainTokenStore store{credentials};
    std::shared_ptr<DiAuthClient> di = DiAuthClient::create({server.base_url(), loopback_http(), clock}).value();
    std::shared_ptr<GarminApi> api = GarminApi::create({server.api_base_url(), loopback_http(), clock}).value();
    Session session{clock};
    int expired = 0;
    AuthExpiredNotifier notify = [this] {
        ++expired;
        api->reset_profile();
    };

    RequestContext context() { return {session, store, *di, notify}; }

    core::Timestamp now() const { return core::to_timestamp(clock->utc_now()); }

    // Signs in through the token endpoint as the sign-in flow does, and stores the tokens.
    Tokens sign_in(const std::string& ticket = "ST-0123456-abcdefghij-cas") {
        const auto guard = session.lock();
        Tokens tokens = di->exchange_service_ticket(ticket).value();
        store.save(tokens).value();
        return tokens;
    }
};

}  // namespace kestova::garmin::testing
