#pragma once
// SyncApi: the request context that a run builds once and lends to both phases: the Connect
// API client, the session with its token store and DI client, the auth-expired notifier (it
// forgets the cached profile and emits auth://expired) and the clock of the run's timestamps.

#include <memory>
#include <string>

#include "core/clock.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "sync/events.hpp"

namespace kestova::sync {

struct SyncServices;

inline constexpr std::string_view auth_expired_event = "auth://expired";

class SyncApi {
public:
    explicit SyncApi(const SyncServices& services);
    SyncApi(const SyncApi&) = delete;
    SyncApi& operator=(const SyncApi&) = delete;

    garmin::GarminApi& api() const { return *api_; }
    const garmin::RequestContext& context() const { return context_; }
    const core::Clock& clock() const { return *clock_; }

    // The current UTC time as stored: "2025-01-02T03:04:05Z".
    std::string now_text() const;

private:
    std::shared_ptr<garmin::GarminApi> api_;
    std::shared_ptr<garmin::Session> session_;
    std::shared_ptr<garmin::TokenStore> token_store_;
    std::shared_ptr<garmin::DiAuthClient> di_auth_;
    std::shared_ptr<const core::Clock> clock_;
    garmin::RequestContext context_;
};

// Resets `api`'s cached profile, then emits auth://expired with no payload.
garmin::AuthExpiredNotifier auth_expired_notifier(std::shared_ptr<garmin::GarminApi> api,
                                                  std::shared_ptr<EventSink> events);

}  // namespace kestova::sync
