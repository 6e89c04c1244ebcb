#include "desktop/make_app.hpp"

#include "db/store.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/token_store.hpp"
#include "garmin/url.hpp"

namespace kestova::desktop {

std::expected<AppHandle, StartFailure> make_app(AppSetup setup) {
    const garmin::HttpConfig http{.allow_loopback_http = setup.endpoints.allow_loopback_http};

    for (const auto& url : {setup.endpoints.di_auth_base_url, setup.endpoints.connect_api_base_url}) {
        if (!garmin::parse_url(url)) return std::unexpected(StartFailure{"constant URL parses", "invalid URL " + url});
    }
    auto di_auth = garmin::DiAuthClient::create(
        garmin::DiAuthConfig{.base_url = setup.endpoints.di_auth_base_url, .http = http, .clock = setup.clock});
    if (!di_auth) return std::unexpected(StartFailure{"HTTP client builds", di_auth.error().debug_text()});
    auto api = garmin::GarminApi::create(
        garmin::GarminApiConfig{.base_url = setup.endpoints.connect_api_base_url, .http = http, .clock = setup.clock});
    if (!api) return std::unexpected(StartFailure{"HTTP client builds", api.error().debug_text()});

    auto path = db::database_path();
    if (!path)
        return std::unexpected(StartFailure{"the platform has a local data directory", path.error().debug_text()});

    auto app = std::make_shared<App>(App{
        .db = std::make_shared<db::Db>(std::move(*path)),
        .token_store = std::make_shared<garmin::KeychainTokenStore>(std::move(setup.credentials)),
        .di_auth = std::move(*di_auth),
        .api = std::move(*api),
        .session = std::make_shared<garmin::Session>(setup.clock),
        .sync = sync::SyncManager(),
        .host = std::move(setup.host),
        .tasks = std::make_shared<TaskRunner>(),
        .clock = std::move(setup.clock),
        .endpoints = std::move(setup.endpoints),
        .executable = std::move(setup.executable),
    });
    return AppHandle(std::move(app));
}

}  // namespace kestova::desktop
