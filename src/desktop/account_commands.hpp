#pragma once
// The account commands of the page. auth_status runs inline and reads only the token store (no
// refresh, no request: stored tokens count as signed in even when expired). refresh_token and
// get_profile run as tasks and reach Garmin through the session; a session that ends during
// either (the refresh token is refused) has already reset the cached profile and emitted
// auth://expired, through the command's notifier, when the command rejects.
//
//   auth_status, refresh_token -> {"signed_in", "expires_at" (RFC 3339 or null), "client_id"}
//   get_profile                -> {"display_name", "full_name" (text or null)}

#include "core/json.hpp"
#include "desktop/command.hpp"
#include "garmin/session.hpp"
#include "garmin/social_profile.hpp"

namespace kestova::desktop {

CommandAnswer auth_status(const AppHandle& app, const core::Json& args);
CommandAnswer refresh_token(const AppHandle& app, const core::Json& args);
CommandAnswer get_profile(const AppHandle& app, const core::Json& args);

}  // namespace kestova::desktop
