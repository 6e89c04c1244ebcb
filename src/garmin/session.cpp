#include "garmin/session.hpp"

#include "core/logging.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/token_store.hpp"

namespace kestova::garmin {
namespace {

constexpr std::string_view log_target = "kestova_lib::session";
// An access token with fewer seconds than this left is refreshed before it is used.
constexpr std::int64_t refresh_threshold_seconds = 300;

// Decides whether a failed refresh ends the session. Any other error, such as a status of 500,
// leaves the stored tokens alone, so a later call can try again with them.
bool is_rejected_refresh(const AppError& error) {
    return error.kind() == AppError::Kind::Garmin && (error.status() == 400 || error.status() == 401);
}

// Whole seconds of `expires_at - now`, rounded toward zero: 299.9 s counts as 299.
std::int64_t whole_seconds_left(core::Timestamp expires_at, core::Timestamp now) {
    return std::chrono::duration_cast<std::chrono::seconds>(expires_at - now).count();
}

}  // namespace

Session::Session(std::shared_ptr<const core::Clock> clock) : clock_(std::move(clock)) {}

RefreshGuard Session::lock() { return RefreshGuard(refresh_mutex_); }

// Only the most recently ended token is remembered. Before any session has ended the marker is
// empty and matches nothing, and a new sign-in with a different refresh token is not held back by
// it.
bool Session::is_ended(std::string_view refresh_token) {
    std::scoped_lock lock(ended_mutex_);
    return ended_refresh_token_ && *ended_refresh_token_ == refresh_token;
}

Result<Tokens> Session::valid_tokens(TokenStore& store, const DiAuthClient& di, const RefreshMode& mode,
                                     core::Timestamp now, const AuthExpiredNotifier& notify) {
    // Held until the return, so a caller that waited here loads the tokens its predecessor has
    // just saved.
    const RefreshGuard guard = lock();
    return valid_tokens_locked(store, di, mode, now, notify);
}

Result<Tokens> Session::valid_tokens_locked(TokenStore& store, const DiAuthClient& di, const RefreshMode& mode,
                                            core::Timestamp now, const AuthExpiredNotifier& notify) {
    auto loaded = store.load();
    if (!loaded) {
        return core::fail(std::move(loaded.error()));
    }
    if (!*loaded) {
        return core::fail(AppError::not_signed_in());
    }
    Tokens stored = std::move(**loaded);
    // A session that ended stays ended, even when deleting its tokens failed.
    if (is_ended(stored.refresh_token)) {
        return core::fail(AppError::not_signed_in());
    }
    switch (mode.kind) {
        case RefreshMode::Kind::IfExpiring:
            if (whole_seconds_left(stored.expires_at, now) >= refresh_threshold_seconds) {
                return stored;
            }
            break;
        case RefreshMode::Kind::Always:
            break;
        case RefreshMode::Kind::AfterRejection:
            if (stored.access_token != mode.rejected_access_token) {
                return stored;  // another caller has refreshed meanwhile
            }
            break;
    }

    auto refreshed = di.refresh_tokens(stored.client_id, stored.refresh_token, now);
    if (!refreshed) {
        if (is_rejected_refresh(refreshed.error())) {
            clear_expired_tokens(store, stored.refresh_token, notify);
        }
        return core::fail(std::move(refreshed.error()));
    }
    if (auto saved = store.save(*refreshed); !saved) {
        return core::fail(std::move(saved.error()));
    }
    return std::move(*refreshed);
}

void Session::clear_expired_tokens(TokenStore& store, std::string_view refresh_token,
                                   const AuthExpiredNotifier& notify) {
    {
        // Marked before the store is cleared, so tokens that survive a failed clear are already
        // refused by valid_tokens_locked(). The inner block releases this lock before the store
        // and the notifier are called.
        std::scoped_lock lock(ended_mutex_);
        ended_refresh_token_ = std::string(refresh_token);
    }
    if (auto cleared = store.clear(); !cleared) {
        core::logger(log_target)->warn("session: could not clear expired tokens: {}", cleared.error().kind_name());
    }
    // An empty std::function throws when called, so a caller may pass none.
    if (notify) {
        notify();
    }
}

Result<ApiResponse> Session::get(GarminApi& api, const std::string& url, TokenStore& store, const DiAuthClient& di,
                                 const AuthExpiredNotifier& notify) {
    auto tokens = valid_tokens(store, di, RefreshMode::if_expiring(), core::to_timestamp(clock_->utc_now()), notify);
    if (!tokens) {
        return core::fail(std::move(tokens.error()));
    }
    auto response = api.get(url, *tokens);
    if (!response || response->status != 401) {
        return response;
    }

    auto second =
        valid_tokens(store, di, RefreshMode::after_rejection(*tokens), core::to_timestamp(clock_->utc_now()), notify);
    if (!second) {
        return core::fail(std::move(second.error()));
    }
    response = api.get(url, *second);
    if (!response || response->status != 401) {
        return response;
    }

    // Rejected again with renewed tokens: end the session, unless someone has signed in or
    // refreshed since (then those tokens are not ours to clear).
    {
        const RefreshGuard guard = lock();
        auto loaded = store.load();
        if (!loaded) {
            core::logger(log_target)
                ->warn("session: could not read tokens to end the session: {}", loaded.error().kind_name());
        } else if (*loaded && !is_ended((*loaded)->refresh_token) &&
                   (*loaded)->refresh_token == second->refresh_token) {
            clear_expired_tokens(store, (*loaded)->refresh_token, notify);
        }
    }
    return core::fail(AppError::not_signed_in());
}

Result<std::optional<core::Json>> Session::get_json(GarminApi& api, const std::string& url, TokenStore& store,
                                                    const DiAuthClient& di, const AuthExpiredNotifier& notify) {
    auto response = get(api, url, store, di, notify);
    if (!response) {
        return core::fail(std::move(response.error()));
    }
    return read_api_response(response->status, response->body);
}

}  // namespace kestova::garmin
