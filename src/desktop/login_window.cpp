#include "desktop/login_window.hpp"

#include <fmt/format.h>

#include "core/logging.hpp"
#include "core/time.hpp"
#include "garmin/di_auth_client.hpp"
#include "garmin/garmin_api.hpp"
#include "garmin/session.hpp"
#include "garmin/sign_in.hpp"
#include "garmin/token_store.hpp"

namespace kestova::desktop {
namespace {

using core::AppError;

constexpr std::string_view log_target = "kestova_lib::auth";

core::Json done_payload(const garmin::Tokens& tokens) {
    core::Json payload = core::Json::object();
    payload["client_id"] = tokens.client_id;
    payload["expires_at"] = core::optional_json(core::format_rfc3339(tokens.expires_at));
    return payload;
}

// The ticket exchange and the storing of its tokens, under the refresh lock.
core::Result<garmin::Tokens> exchange_and_store(const App& app, std::string_view ticket) {
    if (!app.di_auth || !app.token_store || !app.session) return core::fail(AppError::http("login is not set up"));
    const garmin::RefreshGuard guard = app.session->lock();
    auto tokens = app.di_auth->exchange_service_ticket(ticket);
    if (!tokens) return tokens;
    if (auto saved = app.token_store->save(*tokens); !saved) return core::fail(std::move(saved.error()));
    return tokens;
}

}  // namespace

CommandAnswer start_login(const AppHandle& app, const core::Json&) {
    Host& host = *app->host;
    if (host.focus_window(login_window_label)) return core::Json(nullptr);
    auto state = std::make_shared<LoginWindowState>();
    const std::weak_ptr<const App> weak = app;
    ExternalWindowSpec spec{
        .label = std::string(login_window_label),
        .title = std::string(login_window_title),
        .width = login_window_width,
        .height = login_window_height,
        .url = app->endpoints.sso_sign_in_url,
        .on_navigation = [weak, state](std::string_view address) { return on_login_navigation(weak, *state, address); },
        .on_destroyed = [weak, state] { on_login_window_destroyed(weak, *state); },
    };
    auto opened = host.open_external_window(std::move(spec));
    // Another start_login may have opened it meanwhile.
    if (opened || host.focus_window(login_window_label)) return core::Json(nullptr);
    return std::unexpected(
        reject_with_app_error(AppError::http(fmt::format("could not open the login window: {}", opened.error()))));
}

bool on_login_navigation(const std::weak_ptr<const App>& app, LoginWindowState& state, std::string_view address) {
    const auto log = core::logger(log_target);
    if (log->should_log(spdlog::level::info))
        log->info("login window navigation: {}", garmin::redacted_address(address));
    const auto handle = app.lock();
    if (!handle) return false;  // the application is going away
    auto ticket =
        garmin::landing_ticket(address, {handle->endpoints.connect_web_host, handle->endpoints.allow_loopback_http});
    if (!ticket) return true;
    bool first = false;
    {
        std::scoped_lock lock(state.mutex);
        first = state.value == LoginWindowState::Value::Waiting;
        if (first) state.value = LoginWindowState::Value::TicketCaptured;
    }
    if (first) {
        handle->tasks->spawn(
            [handle, ticket = std::move(*ticket)]() mutable { finish_login(handle, std::move(ticket)); });
    }
    return false;
}

void on_login_window_destroyed(const std::weak_ptr<const App>& app, LoginWindowState& state) {
    LoginWindowState::Value before;
    {
        std::scoped_lock lock(state.mutex);
        before = state.value;
        state.value = LoginWindowState::Value::Closed;
    }
    const auto handle = app.lock();
    if (handle && before == LoginWindowState::Value::Waiting) handle->host->emit(login_cancelled_event, nullptr);
}

void finish_login(const AppHandle& app, std::string ticket) {
    // The window goes before the exchange; its destruction then finds the ticket captured.
    app->host->close_window(login_window_label);
    auto tokens = exchange_and_store(*app, ticket);
    const auto log = core::logger(log_target);
    if (!tokens) {
        log->warn("login failed: {}", tokens.error().kind_name());
        app->host->emit(login_failed_event, tokens.error().to_json());
        return;
    }
    log->info("login: tokens stored for client {}", tokens->client_id);
    if (app->api) app->api->reset_profile();
    app->host->emit(login_done_event, done_payload(*tokens));
}

}  // namespace kestova::desktop
