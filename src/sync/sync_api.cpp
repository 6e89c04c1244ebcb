#include "sync/sync_api.hpp"

#include "core/time.hpp"
#include "sync/manager.hpp"

namespace kestova::sync {

SyncApi::SyncApi(const SyncServices& services)
    : api_(services.api),
      session_(services.session),
      token_store_(services.token_store),
      di_auth_(services.di_auth),
      clock_(services.clock),
      context_{*session_, *token_store_, *di_auth_, auth_expired_notifier(services.api, services.events)} {}

std::string SyncApi::now_text() const {
    // The clock never leaves the years RFC 3339 can write; an empty text would only mark a broken clock.
    return core::format_rfc3339_seconds(core::to_timestamp(clock_->utc_now())).value_or(std::string());
}

garmin::AuthExpiredNotifier auth_expired_notifier(std::shared_ptr<garmin::GarminApi> api,
                                                  std::shared_ptr<EventSink> events) {
    return [api = std::move(api), events = std::move(events)] {
        api->reset_profile();
        events->emit(auth_expired_event, nullptr);
    };
}

}  // namespace kestova::sync
