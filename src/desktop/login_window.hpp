#pragma once
// The sign-in window. start_login opens the window "garmin-login" on Garmin's sign-in page, or
// brings the open one to the front: there is never a second. Its navigation policy watches every
// navigation of the view: the address on which the page lands with its service ticket
// (https://<Connect web host>/app...?ticket=ST-...) is cancelled before anything is requested
// there, and the first such ticket starts finish_login as a task, which closes the window,
// exchanges the ticket for tokens under the session's refresh lock and stores them.
//
// The page learns the outcome from one event:
//   login://done       {"client_id", "expires_at"}  tokens obtained and stored
//   login://failed     {"kind", "message"}          the exchange or the storing failed
//   login://cancelled  null                         the window went before a ticket arrived
// The ticket reaches no log line, event or file: navigations are logged redacted.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "desktop/command.hpp"

namespace kestova::desktop {

inline constexpr std::string_view login_window_label = "garmin-login";
inline constexpr std::string_view login_window_title = "Sign in to Garmin";
inline constexpr int login_window_width = 480;
inline constexpr int login_window_height = 720;

inline constexpr std::string_view login_done_event = "login://done";
inline constexpr std::string_view login_failed_event = "login://failed";
inline constexpr std::string_view login_cancelled_event = "login://cancelled";

// Resolves with null once the window is open or focused; Http "could not open the login window:
// {}" with the framework's text when it cannot be opened and none exists.
CommandAnswer start_login(const AppHandle& app, const core::Json& args);

// One per window, shared by its two handlers. Waiting -> TicketCaptured on the first ticket
// landing; -> Closed when the window is destroyed.
struct LoginWindowState {
    enum class Value { Waiting, TicketCaptured, Closed };
    std::mutex mutex;
    Value value = Value::Waiting;
};

// The window's handlers, on the main thread. A navigation logs "login window navigation: {}"
// (the redacted address) and returns false only for a ticket landing.
bool on_login_navigation(const std::weak_ptr<const App>& app, LoginWindowState& state, std::string_view address);
void on_login_window_destroyed(const std::weak_ptr<const App>& app, LoginWindowState& state);

// The completion task: reports through the login:// events only.
void finish_login(const AppHandle& app, std::string ticket);

}  // namespace kestova::desktop
