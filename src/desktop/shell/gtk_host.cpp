/*
 * Runs the GTK main loop with one main web view and any number of external ones, and lets other
 * threads reach them. GTK and WebKit are touched on the main thread only: other threads put
 * closures into a locked queue, which an idle callback empties in order. A page request comes in
 * as a script message, is checked and parsed, goes to the framework operations or to the
 * application's commands, and its answer returns through the same queue as a script run in the
 * page. build() has to succeed before run(), which creates the main window and stays in the loop
 * until the last window is destroyed.
 */
#include "desktop/shell/gtk_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "desktop/dispatch_invoke.hpp"
#include "desktop/shell/app_scheme.hpp"
#include "desktop/shell/bridge_message.hpp"
#include "desktop/shell/framework_ops.hpp"
#include "desktop/shell/glib_log.hpp"
#include "desktop/shell/page_script.hpp"
#include "desktop/shell/url_rules.hpp"
#include "platform/process.hpp"

namespace kestova::desktop::shell {
namespace {

constexpr std::string_view main_label = "main";
// The page posts to the message handler of this name. The signal detail in create_main_window,
// "script-message-received::kestova", spells it out again, so the two must change together.
constexpr const char* bridge_name = "kestova";

std::shared_ptr<spdlog::logger> log() { return core::logger("kestova_lib::shell"); }

// Takes ownership of the error and frees it, so the caller must not use the pointer afterwards. A
// null error gives "unknown error".
std::string take_error(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

// Where a refused or redirected address is logged, only its scheme and host are shown: its path
// and query may hold what the page does not want in a log.
std::string scheme_and_host(std::string_view uri) {
    const auto scheme = url_scheme(uri);
    // The min keeps substr within range: for an empty address, scheme.size() + 1 lies past the end
    // and substr would throw. An address without "//" after the scheme, such as a mailto one, is
    // cut down to "mailto:".
    std::string_view rest = uri.substr(std::min(uri.size(), scheme.size() + 1));
    if (!rest.starts_with("//")) return std::string(scheme) + ":";
    rest.remove_prefix(2);
    return fmt::format("{}://{}", scheme, rest.substr(0, rest.find_first_of("/?#")));
}

}  // namespace

// The state of one open window. Signal handlers receive its raw address, so it must stay at that
// address until they are disconnected; the unique_ptr in Impl::windows sees to that. GTK owns the
// window and the view inside it, while `content` is a reference of our own that
// on_window_destroyed gives back.
struct HostWindow {
    GtkHost::Impl* impl = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::function<bool(std::string_view)> on_navigation;  // external windows
    std::function<void()> on_destroyed;
};

// It is held by a shared_ptr so that a pending answer can keep it alive: page_answer and
// page_text_answer capture shared_from_this(), and a task may answer long after the request came
// in.
struct GtkHost::Impl final : WindowActions, std::enable_shared_from_this<Impl> {
    GtkHost* owner = nullptr;

    // The queue of work for the main thread: page deliveries and posted work, in order.
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    // True from the moment an idle callback is requested until drain takes the queue. It is
    // guarded by the mutex together with the queue, so that the two cannot disagree.
    bool drain_scheduled = false;

    // Everything below is touched on the main thread only.
    std::thread::id main_thread;
    // Set as the last step of build(). Until then there is no web context to open a window on, and
    // open_external refuses.
    bool built = false;
    AppContext context;
    WebKitWebContext* web_context = nullptr;
    WebKitWebsiteDataManager* website_data = nullptr;
    // Holds the open windows by label and owns them. std::less<> allows a lookup by string_view
    // without building a string.
    std::map<std::string, std::unique_ptr<HostWindow>, std::less<>> windows;
    AppHandle app;
    std::shared_ptr<UpdateService> updates;
    AutomationHook automation;
    bool main_loaded = false;

    // The id is recorded in build(). Before that it is the default id, which matches no running
    // thread, so this gives false everywhere.
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread; }

    HostWindow* find(std::string_view label) {
        const auto found = windows.find(label);
        return found != windows.end() ? found->second.get() : nullptr;
    }

    void push(std::function<void()> work) {
        bool schedule = false;
        {
            std::scoped_lock lock(mutex);
            queue.push_back(std::move(work));
            // Only the push that finds the flag false requests a callback. With three pushes
            // before the loop gets to run, the first requests it, the other two just add their
            // work, and one drain runs all three.
            schedule = !std::exchange(drain_scheduled, true);
        }
        // The default priority is higher than that of ordinary idle work and of GTK's redraws, so
        // a busy window does not hold up queued work.
        if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain, this, nullptr);
    }

    static gboolean drain(gpointer data) {
        auto* impl = static_cast<Impl*>(data);
        std::deque<std::function<void()>> ready;
        {
            std::scoped_lock lock(impl->mutex);
            // The queue is emptied and the flag cleared under one lock, so work pushed from now on
            // requests a new callback. The closures run after the lock is released, because they
            // may push more work themselves and would otherwise block on the mutex.
            ready.swap(impl->queue);
            impl->drain_scheduled = false;
        }
        for (auto& work : ready) {
            // One failing closure is logged and the rest of the batch still runs. The catch also
            // keeps the exception from passing through GLib's C frames.
            try {
                work();
            } catch (const std::exception& error) {
                log()->error("work on the main thread failed: {}", error.what());
            }
        }
        return G_SOURCE_REMOVE;
    }

    // Runs `work` on the main thread and waits for its result (at once when already there).
    template <class Work>
    auto on_main(Work work) -> decltype(work()) {
        using Result = decltype(work());
        // Queuing and waiting here would hang: the main thread would block on work that only its
        // own loop can run.
        if (on_main_thread()) return work();
        std::promise<Result> promise;
        auto result = promise.get_future();
        // Captures by reference, which works because this frame stays in place, blocked in
        // result.get(), until the closure has set the promise.
        push([&] {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise.set_value();
            } else {
                promise.set_value(work());
            }
        });
        return result.get();
    }

    void deliver_to_page(std::string script) {
        // The main window is looked up when the closure runs, not now, since it may close in
        // between; the script is then dropped. As scripts share one queue, the page gets them in
        // the order in which they were pushed.
        push([this, script = std::move(script)] {
            if (HostWindow* main = find(main_label)) {
                webkit_web_view_evaluate_javascript(main->view, script.c_str(), static_cast<gssize>(script.size()),
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        });
    }

    Answer page_answer(std::int64_t id) {
        // May be called from any thread, because it does no more than build the script and queue
        // it. The captured `self` keeps the queue alive until the answer has been given.
        return [self = shared_from_this(), id](bool ok, core::Json value) {
            try {
                self->deliver_to_page(answer_script(id, ok, value));
            } catch (...) {
                // An answer that cannot be written is lost; the page's request stays open.
            }
        };
    }

    TextAnswer page_text_answer(std::int64_t id) {
        // Like page_answer, for a result that is already compact JSON text and needs no Json value
        // built from it.
        return [self = shared_from_this(), id](bool ok, std::string compact_json) {
            try {
                self->deliver_to_page(answer_text_script(id, ok, compact_json));
            } catch (...) {
                // As page_answer.
            }
        };
    }

    // -- windows

    // A web view on the shared context with the window's content manager, in a new top-level
    // window listed under its label; `policy` decides its navigations. Shown and loaded by show().
    HostWindow* add_window(std::unique_ptr<HostWindow> window, const std::string& title, int width, int height,
                           GCallback policy) {
        window->impl = this;
        window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                    "user-content-manager", window->content, nullptr));
        // The handlers get the address of the HostWindow, not of the unique_ptr. Moving the
        // pointer into the map below leaves that address unchanged.
        g_signal_connect(window->view, "decide-policy", policy, window.get());
        g_signal_connect(window->view, "create", G_CALLBACK(refuse_popup), window.get());
        g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window.get());
        window->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window->window), title.c_str());
        // A width or height of zero or less leaves the size to GTK.
        if (width > 0 && height > 0) gtk_window_set_default_size(GTK_WINDOW(window->window), width, height);
        gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
        g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroyed), window.get());
        // The raw pointer is taken before the move, because `window` is null afterwards and the
        // label is still needed as the key.
        HostWindow* added = window.get();
        windows.emplace(added->label, std::move(window));
        return added;
    }

    void show(HostWindow* window, const std::string& url) {
        gtk_widget_show_all(window->window);
        gtk_window_present(GTK_WINDOW(window->window));
        webkit_web_view_load_uri(window->view, url.c_str());
        log()->debug("window {} shown on {}", window->label, url);
    }

    // -- window `main` and its bridge

    void create_main_window() {
        const auto& settings = context.main_window;
        auto window = std::make_unique<HostWindow>();
        window->label = std::string(settings.label);
        window->content = webkit_user_content_manager_new();
        // Connected before the handler is registered, so that no message can arrive while nobody
        // listens.
        g_signal_connect(window->content, "script-message-received::kestova", G_CALLBACK(on_bridge_message),
                         window.get());
        webkit_user_content_manager_register_script_message_handler(window->content, bridge_name);
        HostWindow* main = add_window(std::move(window), std::string(settings.title), settings.width, settings.height,
                                      G_CALLBACK(on_main_policy));
        g_signal_connect(main->view, "load-changed", G_CALLBACK(on_main_load_changed), main);
        // Only the minimum size is marked as set by GDK_HINT_MIN_SIZE, so GTK ignores the fields
        // left at zero.
        GdkGeometry hints{};
        hints.min_width = settings.min_width;
        hints.min_height = settings.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(main->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
        gtk_window_set_resizable(GTK_WINDOW(main->window), settings.resizable);
        gtk_window_set_decorated(GTK_WINDOW(main->window), settings.decorations);
        show(main, fmt::format("{}/{}", app_origin, settings.url));
    }

    // Only main's content manager has the handler; a message is taken only while main shows one
    // of its own pages. Main cannot hold a foreign frame: its navigation policy refuses every
    // address outside app://localhost, for sub-frames as for the main frame.
    static void on_bridge_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
        auto* window = static_cast<HostWindow*>(data);
        Impl* impl = window->impl;
        HostWindow* main = impl->find(main_label);
        // Three things must hold: main is still open, the signal carries main's own HostWindow,
        // and the manager is the one main was created with. The page address is checked after
        // that, since main->view needs an open main.
        if (main == nullptr || main != window || manager != main->content) {
            log()->warn("bridge: a message from a view other than main dropped");
            return;
        }
        const char* uri = webkit_web_view_get_uri(main->view);
        if (uri == nullptr || !is_app_page(uri)) {
            log()->warn("bridge: a message from a page outside {} dropped", app_origin);
            return;
        }
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) {
            log()->warn("bridge: a message that is not a text dropped");
            return;
        }
        // The returned text belongs to the caller, so it is copied into a string and freed before
        // the request is handled.
        gchar* text = jsc_value_to_string(value);
        std::string message(text != nullptr ? text : "");
        g_free(text);
        try {
            impl->handle_request(message);
        } catch (const std::exception& error) {
            log()->error("bridge: a request failed: {}", error.what());
        }
    }

    void handle_request(std::string_view message) {
        auto request = parse_bridge_message(message);
        if (!request) {
            log()->warn("bridge: {}", request.error().reason);
            // A rejection can be sent only if the id could still be read from the broken message;
            // without one the page has no request to match it to, and the log is the only trace.
            if (request.error().id) deliver_to_page(answer_script(*request.error().id, false, request.error().reason));
            return;
        }
        log()->debug("bridge: {} (id {})", request->cmd, request->id);
        Responder responder(page_answer(request->id), page_text_answer(request->id));
        // The prefix alone picks the route: "fw:app.version" goes to the framework operations,
        // where the allow-list applies, and a name without "fw:" to the application's commands.
        if (request->cmd.starts_with("fw:")) {
            run_framework_operation(request->cmd, request->args, std::move(responder),
                                    FrameworkServices{.window = this, .updates = updates, .tasks = app->tasks});
        } else {
            dispatch_invoke(app, Invoke{std::move(request->cmd), std::move(request->args), std::move(responder)});
        }
    }

    // Translates WebKit's event data into the plain fields that opens_externally judges. The
    // modifiers are a bit mask: a left click with Ctrl gives button 1 and ctrl true. MOD1 is the
    // Alt key, and either Meta or Super counts as meta.
    static LinkClick link_click(WebKitNavigationAction* action, bool new_window) {
        const guint modifiers = webkit_navigation_action_get_modifiers(action);
        return LinkClick{
            .link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
            .new_window = new_window,
            .button = webkit_navigation_action_get_mouse_button(action),
            .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
            .shift = (modifiers & GDK_SHIFT_MASK) != 0,
            .alt = (modifiers & GDK_MOD1_MASK) != 0,
            .meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
        };
    }

    static gboolean on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
        // Other decisions, such as those on a response, are left to WebKit's default handling by
        // returning FALSE.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            return FALSE;
        }
        Impl* impl = static_cast<HostWindow*>(data)->impl;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const std::string_view uri = uri_text != nullptr ? uri_text : "";
        const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        // The one case in which the main view itself navigates. A request for a new window never
        // gets here, even for an app page; it goes on to the link test below.
        if (!new_window && is_app_page(uri)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        if (opens_externally(link_click(action, new_window), uri)) {
            log()->debug("main: link to {} handed to the opener", scheme_and_host(uri));
            if (auto opened = impl->open_url(uri); !opened) log()->warn("opener: {}", opened.error());
        } else {
            log()->info("main: navigation to {} refused", scheme_and_host(uri));
        }
        // Reached both for a link given to the opener and for a refused address, so main stays on
        // its current page in either case. Without it and the TRUE, WebKit would apply its default
        // and follow the link.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Returning null tells WebKit that no view is provided, so a script's request for a new window
    // opens nothing.
    static GtkWidget* refuse_popup(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

    static void on_main_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        Impl* impl = static_cast<HostWindow*>(data)->impl;
        // The order of the two tests matters: the exchange runs only for a finished load. The
        // other way round, the event for the start of the load would set the flag and the
        // automation hook would never run. A reload finds the flag set and returns.
        if (event != WEBKIT_LOAD_FINISHED || std::exchange(impl->main_loaded, true)) return;
        log()->debug("window main loaded");
        if (impl->automation) impl->automation(*impl->owner);
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        const auto* window = static_cast<HostWindow*>(data);
        log()->error("the web process of window {} ended ({})", window->label,
                     reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory or ended");
    }

    // -- external windows

    static gboolean on_external_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
        auto* window = static_cast<HostWindow*>(data);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        bool allowed = true;
        try {
            // A window without a navigation handler may go anywhere. A handler that throws counts
            // as a refusal, and its exception must not reach WebKit's C code.
            allowed = !window->on_navigation || window->on_navigation(uri != nullptr ? uri : "");
        } catch (const std::exception& error) {
            log()->error("window {}: the navigation handler failed: {}", window->label, error.what());
            allowed = false;
        }
        if (allowed) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }

    std::expected<void, std::string> open_external(ExternalWindowSpec spec) {
        if (!built) return std::unexpected(std::string("the window layer is not running"));
        // Labels must be unique: emplace would keep the old entry and destroy the new HostWindow,
        // while the signals of the new view still point to it.
        if (find(spec.label) != nullptr)
            return std::unexpected(fmt::format("a window labelled {} exists already", spec.label));
        auto window = std::make_unique<HostWindow>();
        window->label = spec.label;
        window->on_navigation = std::move(spec.on_navigation);
        window->on_destroyed = std::move(spec.on_destroyed);
        // A content manager of its own with nothing in it: no bridge, no script.
        window->content = webkit_user_content_manager_new();
        show(add_window(std::move(window), spec.title, spec.width, spec.height, G_CALLBACK(on_external_policy)),
             spec.url);
        return {};
    }

    // The window is gone: forget it, tell its owner, and end the loop after the last one.
    static void on_window_destroyed(GtkWidget*, gpointer data) {
        auto* window = static_cast<HostWindow*>(data);
        Impl* impl = window->impl;
        // extract takes the entry out of the map but keeps the HostWindow alive in `node` until
        // this function returns. The close handler therefore no longer finds the label and may
        // open a new window under it, while `window` can still be used here.
        auto node = impl->windows.extract(window->label);
        // The view and the content manager may outlive this HostWindow if something else holds a
        // reference, so their handlers, which carry its address, are disconnected first.
        g_signal_handlers_disconnect_by_data(window->view, window);
        if (window->content != nullptr) {
            g_signal_handlers_disconnect_by_data(window->content, window);
            g_object_unref(window->content);
            window->content = nullptr;
        }
        log()->debug("window {} closed", window->label);
        if (window->on_destroyed) {
            try {
                window->on_destroyed();
            } catch (const std::exception& error) {
                log()->error("window {}: the close handler failed: {}", window->label, error.what());
            }
        }
        // Tested after the close handler has run, so a window opened by that handler keeps the
        // loop going.
        if (impl->windows.empty()) gtk_main_quit();
    }

    // -- WindowActions, on the main thread

    std::expected<void, std::string> open_url(std::string_view url) override {
        // GIO needs a nul-terminated text, which a string_view does not promise.
        const std::string text(url);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error))
            return std::unexpected(take_error(error));
        return {};
    }

    std::expected<void, std::string> start_dragging() override {
        HostWindow* main = find(main_label);
        if (main == nullptr) return std::unexpected(std::string("window main is not open"));
        // The drag starts at the pointer's current position on the screen, as if button 1 had been
        // pressed there. The window manager then moves the window, so success here means only that
        // the move was requested.
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(main->window));
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) return std::unexpected(std::string("there is no pointer"));
        gint x = 0;
        gint y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(main->window), 1, x, y, GDK_CURRENT_TIME);
        return {};
    }

    std::expected<void, std::string> toggle_maximize() override {
        HostWindow* main = find(main_label);
        if (main == nullptr) return std::unexpected(std::string("window main is not open"));
        if (gtk_window_is_maximized(GTK_WINDOW(main->window))) {
            gtk_window_unmaximize(GTK_WINDOW(main->window));
        } else {
            gtk_window_maximize(GTK_WINDOW(main->window));
        }
        return {};
    }

    std::string restart() override {
        log()->info("restarting {}", app->executable.string());
        // As at exit: no sync may start, a running one is cancelled; nothing waits for it.
        auto manager = app->sync;
        manager.shutdown();
        // A successful exec replaces the process and does not return, so this text is built only
        // after a failure.
        return "the restart failed: " + platform::exec_self(app->executable).message();
    }
};

namespace {

// Ends the wait in clear_browsing_data. `data` points to the promise on that blocked thread's
// stack, so it must be set exactly once, on success and on failure alike, and not touched after
// that.
void cleared(GObject* source, GAsyncResult* result, gpointer data) {
    auto* promise = static_cast<std::promise<std::expected<void, std::string>>*>(data);
    GError* error = nullptr;
    if (webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
        promise->set_value({});
    } else {
        promise->set_value(std::unexpected(take_error(error)));
    }
}

std::string display_error() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return "cannot open the display: DISPLAY is not set";
    return fmt::format("cannot open the display {}", display);
}

GdkPixbuf* icon_pixbuf(const IconImage& image) {
    // The pixbuf keeps pointing into the context's bytes, which live as long as the host.
    return gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height,
                                    image.width * 4, nullptr, nullptr);
}

}  // namespace

// The back pointer is there for the automation hook, which is given the host and not its Impl.
GtkHost::GtkHost() : impl_(std::make_shared<Impl>()) { impl_->owner = this; }

GtkHost::~GtkHost() = default;

std::expected<void, std::string> GtkHost::build(AppContext context, const AppFolders& folders) {
    Impl& impl = *impl_;
    impl.context = std::move(context);
    const std::string identifier(impl.context.identity.identifier);
    const std::string product(impl.context.identity.product_name);
    // The program name must be set before GTK starts, because GTK derives the window class from
    // it.
    g_set_prgname(identifier.c_str());
    g_set_application_name(product.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(display_error());
    impl.main_thread = std::this_thread::get_id();
    forward_glib_log();

    GList* icons = nullptr;
    for (const auto& image : impl.context.icons)
        icons = g_list_append(icons, icon_pixbuf(image));
    if (icons != nullptr) {
        gtk_window_set_default_icon_list(icons);
        // GTK holds its own references to the icons by now; this frees the list and drops ours.
        // The pixel bytes stay in impl.context.icons, which must not be changed from here on.
        g_list_free_full(icons, g_object_unref);
    }

    for (const auto& folder : {folders.webview_data, folders.webview_cache}) {
        if (auto created = create_app_folder(folders, folder); !created) return std::unexpected(created.error());
    }
    impl.website_data = webkit_website_data_manager_new("base-data-directory", folders.webview_data.c_str(),
                                                        "base-cache-directory", folders.webview_cache.c_str(), nullptr);
    const auto cookies = folders.webview_data / "cookies.sqlite";
    // Without this call WebKit keeps cookies in memory only, and a login would not survive a
    // restart of the program.
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(impl.website_data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    impl.web_context = webkit_web_context_new_with_website_data_manager(impl.website_data);
    // The test looks main up on each call, because main does not exist yet when it is registered
    // and may later be gone. It is true for main's own view only, so external windows on the same
    // web context fail it.
    register_app_scheme(impl.web_context, impl.context.assets, [&impl](WebKitWebView* view) {
        const HostWindow* main = impl.find(main_label);
        return view != nullptr && main != nullptr && main->view == view;
    });
    impl.built = true;
    return {};
}

int GtkHost::run(RunOptions options) {
    Impl& impl = *impl_;
    // The handles are stored before the main window is created, since a request from its page
    // reads `app` and `updates`. `setup` runs after main exists but before the loop starts, so
    // work it pushes waits until gtk_main.
    impl.app = std::move(options.app);
    impl.updates = std::move(options.updates);
    impl.automation = std::move(options.automation);
    impl.create_main_window();
    if (options.setup) options.setup();
    gtk_main();
    return 0;
}

// May be called from any thread. An event goes through the same queue as the answers, so one
// emitted before an answer is pushed also reaches the page before it.
void GtkHost::emit(std::string_view event, const core::Json& payload) noexcept {
    try {
        impl_->deliver_to_page(event_script(event, payload));
    } catch (...) {
        // An event that cannot be delivered is lost; emitting never fails.
    }
}

void GtkHost::post(std::function<void()> work) { impl_->push(std::move(work)); }

// From another thread this blocks until the loop gets to the question, so the result describes
// that moment and may be out of date once it is read.
bool GtkHost::has_window(std::string_view label) {
    return impl_->on_main([&] { return impl_->find(label) != nullptr; });
}

bool GtkHost::focus_window(std::string_view label) {
    return impl_->on_main([&] {
        HostWindow* window = impl_->find(label);
        if (window == nullptr) return false;
        gtk_window_present(GTK_WINDOW(window->window));
        return true;
    });
}

void GtkHost::close_window(std::string_view label) {
    // Closing is always a queued request, even on the main thread, so that a window is never
    // destroyed inside one of its own signal handlers.
    auto close = [impl = impl_.get(), label = std::string(label)] {
        if (HostWindow* window = impl->find(label)) gtk_window_close(GTK_WINDOW(window->window));
    };
    // On the main thread the request is queued and the call returns at once, since waiting there
    // would block the loop that has to serve it.
    if (impl_->on_main_thread()) {
        impl_->push(std::move(close));
        return;
    }
    std::promise<void> asked;
    auto done = asked.get_future();
    impl_->push([&] {
        close();
        asked.set_value();
    });
    // Waits until the close has been requested, not until the window is gone; has_window may still
    // give true right after this. An unknown label ends the wait without closing anything.
    done.wait();
}

std::expected<void, std::string> GtkHost::open_external_window(ExternalWindowSpec spec) {
    return impl_->on_main([&] { return impl_->open_external(std::move(spec)); });
}

std::expected<void, std::string> GtkHost::clear_browsing_data(std::string_view label) {
    // WebKit reports the end of the clearing through the main loop, so waiting for it on the main
    // thread would never end.
    if (impl_->on_main_thread()) {
        return std::unexpected(std::string("browsing data cannot be cleared from the main thread"));
    }
    std::promise<std::expected<void, std::string>> promise;
    auto result = promise.get_future();
    impl_->push([impl = impl_.get(), label = std::string(label), &promise] {
        if (impl->find(label) == nullptr) {
            promise.set_value(std::unexpected(fmt::format("there is no window labelled {}", label)));
            return;
        }
        // The label only has to name an open window. The data manager is shared by all windows, so
        // this clears the stored data of main as well, and a time span of 0 means data of any age.
        webkit_website_data_manager_clear(impl->website_data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, cleared, &promise);
    });
    return result.get();
}

void GtkHost::evaluate_in_main(std::string body, std::function<void(std::expected<std::string, std::string>)> done) {
    using Done = std::function<void(std::expected<std::string, std::string>)>;
    // Looks the window up directly, without the queue, so call this on the main thread. If main is
    // not open, `done` runs before this function returns; otherwise it runs later, from the loop.
    HostWindow* main = impl_->find(main_label);
    if (main == nullptr) {
        done(std::unexpected(std::string("window main is not open")));
        return;
    }
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the callback allocated for the call below, so it is freed on both paths out
        // of here.
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
            (*callback)(std::unexpected(take_error(error)));
            return;
        }
        // JSON has no undefined, so a script that returns nothing gives the text "null", as does a
        // value that cannot be written as JSON.
        gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string text = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*callback)(std::move(text));
    };
    webkit_web_view_call_async_javascript_function(main->view, body.c_str(), static_cast<gssize>(body.size()), nullptr,
                                                   nullptr, nullptr, nullptr, finished, new Done(std::move(done)));
}

}  // namespace kestova::desktop::shell
