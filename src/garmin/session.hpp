#pragma once
// Session: the authenticated request layer. It refreshes the access token when fewer than 300 s
// remain, repeats a request once after a 401 with tokens taken again, and ends the session when
// Garmin rejects the refresh token or the renewed access token: the stored tokens are cleared,
// the refresh token is marked as ended and the caller's auth-expired notifier is called.
//
// Lock order: the refresh lock (FIFO) comes before every short lock (the token store's cache, the
// ended-token marker, GarminApi's profile cache); nothing takes it while holding one of those.
// It is held across token loads, refreshes and saves and while a session ends, never across a
// Connect API request. Sign-in and sign-out take it through lock().

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_error.hpp"
#include "core/clock.hpp"
#include "core/fifo_mutex.hpp"
#include "core/json.hpp"
#include "core/time.hpp"
#include "garmin/tokens.hpp"

namespace kestova::garmin {

using core::AppError;
using core::Result;

class DiAuthClient;
class GarminApi;
class TokenStore;
struct ApiResponse;

// Called once for every session that ends by itself, under the refresh lock: it must not take
// that lock (it resets GarminApi's cached profile and emits `auth://expired`).
using AuthExpiredNotifier = std::function<void()>;

struct RefreshMode {
    enum class Kind { IfExpiring, Always, AfterRejection };
    Kind kind = Kind::IfExpiring;
    std::string rejected_access_token;  // AfterRejection only

    static RefreshMode if_expiring() { return {Kind::IfExpiring, {}}; }
    static RefreshMode always() { return {Kind::Always, {}}; }
    // Refresh unless the stored access token already differs from the one Garmin answered 401.
    static RefreshMode after_rejection(const Tokens& rejected) { return {Kind::AfterRejection, rejected.access_token}; }
};

using RefreshGuard = std::unique_lock<core::FifoMutex>;

class Session {
public:
    explicit Session(std::shared_ptr<const core::Clock> clock = core::system_clock());

    // Waits for the refresh lock (waiters in arrival order).
    RefreshGuard lock();

    // Usable tokens under the refresh lock. NotSignedIn when none are stored or their refresh
    // token is marked ended. A refresh answered 400/401 ends the session and returns that error.
    Result<Tokens> valid_tokens(TokenStore& store, const DiAuthClient& di, const RefreshMode& mode, core::Timestamp now,
                                const AuthExpiredNotifier& notify);

    // One authenticated GET of a URL from GarminApi::build_url, with the refresh, 401 repeat and
    // session end described above; the answer is the final (status, body), never a 401.
    Result<ApiResponse> get(GarminApi& api, const std::string& url, TokenStore& store, const DiAuthClient& di,
                            const AuthExpiredNotifier& notify);
    // get() read by read_api_response: the JSON value, none for 204 or an empty body.
    Result<std::optional<core::Json>> get_json(GarminApi& api, const std::string& url, TokenStore& store,
                                               const DiAuthClient& di, const AuthExpiredNotifier& notify);

    // Marks `refresh_token` ended, clears the store (a failure is only logged) and notifies.
    // Only with the refresh lock held.
    void clear_expired_tokens(TokenStore& store, std::string_view refresh_token, const AuthExpiredNotifier& notify);

private:
    Result<Tokens> valid_tokens_locked(TokenStore& store, const DiAuthClient& di, const RefreshMode& mode,
                                       core::Timestamp now, const AuthExpiredNotifier& notify);
    bool is_ended(std::string_view refresh_token);

    std::shared_ptr<const core::Clock> clock_;
    core::FifoMutex refresh_mutex_;
    std::mutex ended_mutex_;
    std::optional<std::string> ended_refresh_token_;
};

}  // namespace kestova::garmin
