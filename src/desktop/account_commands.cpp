/*
 * Answers the page's account commands by passing them to the token store, the session or the
 * Garmin API held by the app handle. Each command turns a failure into a rejection built from the
 * app error, and a success into a small JSON object.
 */
#include "desktop/account_commands.hpp"

#include "core/time.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/token_store.hpp"
#include "sync/sync_api.hpp"

namespace kestova::desktop {
namespace {

// The notifiers a session calls when it ends by itself: each resets the cached profile, then
// emits auth://expired with no payload. The first serves refresh_token, the second get_profile;
// they behave alike.
garmin::AuthExpiredNotifier notify_auth_expired(const AppHandle& app) {
    return sync::auth_expired_notifier(app->api, app->host);
}

garmin::AuthExpiredNotifier notify_auth_expired_for_profile(const AppHandle& app) {
    return sync::auth_expired_notifier(app->api, app->host);
}

core::Json profile_json(const garmin::SocialProfile& profile) {
    core::Json json = core::Json::object();
    json["display_name"] = profile.display_name;
    json["full_name"] = core::optional_json(profile.full_name);
    return json;
}

}  // namespace

// Looks at the stored tokens without involving the session, so it gives the notifier no occasion
// to fire.
CommandAnswer auth_status(const AppHandle& app, const core::Json&) {
    auto status = garmin::token_status(*app->token_store);
    if (!status) return std::unexpected(reject_with_app_error(status.error()));
    return garmin::to_json(*status);
}

CommandAnswer refresh_token(const AppHandle& app, const core::Json&) {
    // Built before the call because the session may end inside valid_tokens, and the notifier has
    // to be at hand then.
    const auto notify = notify_auth_expired(app);
    auto tokens = app->session->valid_tokens(*app->token_store, *app->di_auth, garmin::RefreshMode::always(),
                                             core::to_timestamp(app->clock->utc_now()), notify);
    if (!tokens) return std::unexpected(reject_with_app_error(tokens.error()));
    // Getting tokens back is itself the proof of being signed in, hence the fixed true; expiry and
    // client id come from those same tokens, not from a second read of the store.
    return garmin::to_json(garmin::AuthStatus{true, tokens->expires_at, tokens->client_id});
}

CommandAnswer get_profile(const AppHandle& app, const core::Json&) {
    // The context carries the notifier along, so a session that ends during the profile request is
    // reported the same way as in refresh_token.
    const garmin::RequestContext context{*app->session, *app->token_store, *app->di_auth,
                                         notify_auth_expired_for_profile(app)};
    auto profile = app->api->social_profile(context);
    if (!profile) return std::unexpected(reject_with_app_error(profile.error()));
    return profile_json(*profile);
}

}  // namespace kestova::desktop
