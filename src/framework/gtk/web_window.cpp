/*
 * Builds one GTK window around a WebKit view that shows the application's page, and offers window
 * actions and queries callable from any thread. Actions go through act, which runs them on the
 * main thread or posts them there, holding only a weak reference to the window. Queries go through
 * query, which waits for the main thread's answer. GTK and WebKit signals enter through
 * WebWindowSignals: it turns them into WindowEvents for the registered handlers, passes page
 * messages to the bridge and replies to them, and keeps navigation on the page's own origin. Once
 * GTK destroys the window its pointers are cleared, and later calls report the window as closed.
 */
#include "framework/gtk/web_window.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/log.hpp"
#include "framework/gtk/bootstrap_script.hpp"
#include "framework/gtk/file_drops.hpp"
#include "framework/gtk/main_thread.hpp"
#include "framework/page_problems.hpp"
#include "framework/render_node.hpp"

namespace velmaris::framework::gtk {
namespace {

constexpr const char* kLogTarget = "app_lib::gtk::window";
constexpr const char* kHandlerName = "velmaris";

bool is_external_link(std::string_view uri) {
    for (const std::string_view scheme : {"http://", "https://", "mailto:"}) {
        if (uri.size() >= scheme.size() &&
            g_ascii_strncasecmp(uri.data(), scheme.data(), static_cast<gsize>(scheme.size())) == 0)
            return true;
    }
    return false;
}

// A reply to the page's pending call that may be settled from any thread; the
// WebKit objects are touched on the main thread only.
struct PendingReply {
    // The reply and the JavaScript context are both referenced when the message arrives. The
    // destructor releases them once the last shared_ptr to this object is gone.
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~PendingReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    // A success text is parsed as JSON in the page's own JavaScript context. Text that does not
    // parse is returned as an error message rather than as a value: "{"a":1}" returns an object,
    // while "a:1" returns the error.
    void settle(bool ok, const std::string& text) {
        if (!ok) {
            webkit_script_message_reply_return_error_message(reply, text.c_str());
            return;
        }
        JSCValue* value = jsc_value_new_from_json(context, text.c_str());
        if (value) {
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, "The core sent an unreadable answer");
        }
    }
};

}  // namespace

// The GTK and WebKit signal handlers, with access to the window's insides.
struct WebWindowSignals {
    // Returning TRUE stops GTK from destroying the window. A handler that prevents the close
    // therefore keeps the window open; otherwise the destroy signal follows.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        WindowEvent event(WindowEventKind::CloseRequested);
        self->raise(event);
        return event.close_prevented() ? TRUE : FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data) { static_cast<GtkWebWindow*>(data)->on_destroy(); }

    // Shared by focus-in-event and focus-out-event; the event's in flag picks Focused or Blurred.
    static gboolean on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
        WindowEvent event(focus->in ? WindowEventKind::Focused : WindowEventKind::Blurred);
        static_cast<GtkWebWindow*>(data)->raise(event);
        return FALSE;
    }

    // GTK sends configure events for both moves and resizes. Comparing with the last stored
    // geometry raises Moved or Resized only for what changed, and both when both changed. An event
    // that repeats the stored geometry raises nothing.
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        const bool moved = configure->x != self->last_x_ || configure->y != self->last_y_;
        const bool resized = configure->width != self->last_width_ || configure->height != self->last_height_;
        self->last_x_ = configure->x;
        self->last_y_ = configure->y;
        self->last_width_ = configure->width;
        self->last_height_ = configure->height;
        if (moved) {
            WindowEvent event(WindowEventKind::Moved);
            self->raise(event);
        }
        if (resized) {
            WindowEvent event(WindowEventKind::Resized);
            self->raise(event);
        }
        return FALSE;
    }

    // Only the iconified bit is kept; is_minimized reads it on the main thread.
    static gboolean on_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
        static_cast<GtkWebWindow*>(data)->iconified_ = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        return FALSE;
    }

    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
        // The reply is referenced and wrapped in a shared_ptr first, so it stays valid however
        // late the bridge answers. Returning TRUE tells WebKit that the reply is handled here.
        auto* self = static_cast<GtkWebWindow*>(data);
        auto pending = std::shared_ptr<PendingReply>(new PendingReply{
            webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
        // view_ is null after destroy, and that case is treated like a foreign origin.
        const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
        if (!uri || !is_page_uri(uri)) {
            core::log::warn(kLogTarget, "Refused a page message to window {} from another origin", self->label());
            pending->settle(false, "Messages are accepted only from the application's own page");
            return TRUE;
        }
        gchar* json = jsc_value_to_json(value, 0);
        // A value that cannot be turned into JSON is passed on as the text null.
        const std::string text = json ? json : "null";
        g_free(json);
        auto main_thread = self->services_->main_thread;
        // The bridge may answer on any thread. settle runs on the main thread: directly when
        // already there, posted otherwise, with the answer moved into the task.
        self->on_page_message(text, [pending, main_thread](bool ok, std::string answer) {
            if (main_thread->is_current()) return pending->settle(ok, answer);
            main_thread->post([pending, ok, answer = std::move(answer)] { pending->settle(ok, answer); });
        });
        return TRUE;
    }

    // The page's own problem reports go to the log; they need no answer.
    static gboolean on_page_problem(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        // The reply is settled with null at once, before the origin check, so the page never waits
        // on a problem report. Reports from pages of other origins are then dropped without
        // logging.
        JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(value));
        webkit_script_message_reply_return_value(reply, nothing);
        g_object_unref(nothing);
        const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
        if (!uri || !is_page_uri(uri)) return TRUE;
        gchar* json = jsc_value_to_json(value, 0);
        if (json) log_page_problem(self->label(), json);
        g_free(json);
        return TRUE;
    }

    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
        // Only logs which of the three reasons ended the web process; nothing in this handler
        // reloads the page.
        const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED            ? "it crashed"
                          : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it exceeded its memory limit"
                                                                               : "the program ended it";
        core::log::error(kPageLogTarget, "window {}: the page's web process ended: {}",
                         static_cast<GtkWebWindow*>(data)->label(), why);
    }

    // Decision types other than navigation and new-window return FALSE, leaving them to WebKit's
    // default. A navigation within the page's origin or to about:blank is used; everything else is
    // ignored, including every new-window request. For example, a clicked https link is handed to
    // the opener, while window.open of our own page is ignored without a log.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<GtkWebWindow*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const bool ours = is_page_uri(uri) || uri == "about:blank";
        if (ours && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        // Only a followed link opens outside; a script that moves the page
        // elsewhere (even one run from a click) opens nothing.
        const bool followed =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        // A clicked external link while no opener is configured, or any other foreign address,
        // falls through to the refusal log below.
        if (!ours && followed && is_external_link(uri) && self->services_->opener) {
            if (auto opened = self->services_->opener->open_url(uri); !opened)
                core::log::warn(kLogTarget, "Failed to open a link: {}", opened.error().message);
        } else if (!ours) {
            core::log::warn(kLogTarget, "Refused navigation of window {} away from the page", self->label());
        }
        return TRUE;
    }
};

GtkWebWindow::GtkWebWindow(WindowConfig config, std::shared_ptr<WindowServices> services,
                           DestroyedCallback on_destroyed)
    : config_(std::move(config)), services_(std::move(services)), on_destroyed_(std::move(on_destroyed)) {}

// Handlers are disconnected before the widget is destroyed, so the destroy signal does not call
// on_destroy on an object that is being destroyed.
GtkWebWindow::~GtkWebWindow() {
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

// build runs only after the shared_ptr exists, because it calls weak_from_this, which would return
// an empty pointer during construction.
std::shared_ptr<GtkWebWindow> GtkWebWindow::create(const WindowConfig& config, std::shared_ptr<WindowServices> services,
                                                   DestroyedCallback on_destroyed) {
    std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(config, std::move(services), std::move(on_destroyed)));
    window->build();
    return window;
}

// Configures the toplevel from config_, then the content manager with its two scripts and two
// reply-capable message handlers, then the view and its signals. The page is loaded last, so every
// handler is connected before the first request is made.
void GtkWebWindow::build() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, config_.title.c_str());
    gtk_window_set_default_size(w, static_cast<int>(config_.width), static_cast<int>(config_.height));
    gtk_window_set_resizable(w, config_.resizable);
    gtk_window_set_decorated(w, config_.decorations);
    gtk_window_set_deletable(w, config_.closable);
    gtk_window_set_keep_above(w, config_.always_on_top);
    gtk_window_set_keep_below(w, config_.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(w, config_.skip_taskbar);
    gtk_window_set_focus_on_map(w, config_.focus);
    gtk_window_set_accept_focus(w, config_.focusable);
    if (config_.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (config_.maximized) gtk_window_maximize(w);
    if (config_.fullscreen) gtk_window_fullscreen(w);
    // This sets the process-wide GTK settings, so the theme applies to every window, and the most
    // recently built window's choice wins.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", config_.theme == Theme::Dark,
                 nullptr);
    if (config_.transparent) {
        // An RGBA visual is used only when the screen offers one; app_paintable is set either way.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
            gtk_widget_set_visual(window_, visual);
        gtk_widget_set_app_paintable(window_, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string bootstrap = bootstrap_script(config_.label);
    // Both scripts are injected only into top frames under the page origin at document start, so
    // pages of other origins never receive them.
    const gchar* allow[] = {"velmaris-app://localhost/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string problems = page_problems_script();
    WebKitUserScript* problems_script =
        webkit_user_script_new(problems.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, problems_script);
    webkit_user_script_unref(problems_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kPageProblemHandler, nullptr);
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + kPageProblemHandler).c_str(),
                     G_CALLBACK(WebWindowSignals::on_page_problem), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
    g_signal_connect(content, "script-message-with-reply-received::velmaris", G_CALLBACK(WebWindowSignals::on_message),
                     this);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, services_->devtools_enabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Without a GPU the page paints directly: composited frames through the
    // software rasteriser cost about a core while anything on it moves, and
    // delay the first frame by seconds. CSS backdrop blurs need compositing:
    // there those surfaces show their translucent background unblurred.
    static const bool gpu = has_render_node();
    // The render-node check runs once per process and is reused by every later window.
    if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The view uses the shared web context, so the schemes and stored data are common to every
    // window. The view holds its own references to the content manager and settings, so the local
    // ones are dropped right after.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", services_->web->context(),
                                         "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    if (config_.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(view_, &clear);
    }
    g_signal_connect(view_, "decide-policy", G_CALLBACK(WebWindowSignals::on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(WebWindowSignals::on_web_process_terminated), this);
    if (config_.drag_drop_enabled) {
        // Drops reach the window through a weak pointer, so a drop arriving after the window is
        // freed does nothing. Each dropped path is allowed on the bridge for this window's label
        // before the event is emitted to that label.
        std::weak_ptr<GtkWebWindow> weak = weak_from_this();
        take_file_drops(GTK_WIDGET(view_),
                        [weak](const char* event, core::Json payload, const std::vector<std::string>& dropped) {
                            auto self = weak.lock();
                            if (!self) return;
                            auto bridge = self->services_->bridge();
                            if (bridge)
                                for (const auto& path : dropped) bridge->allow_dropped_file(self->label(), path);
                            if (EventBus* bus = self->services_->events())
                                (void)bus->emit_to(self->label(), event, std::move(payload));
                        });
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    // A fixed-size window is exactly its configured size; the view would ask for more.
    if (!config_.resizable)
        gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(config_.width), static_cast<int>(config_.height));

    g_signal_connect(window_, "delete-event", G_CALLBACK(WebWindowSignals::on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(WebWindowSignals::on_destroy), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(WebWindowSignals::on_focus), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(WebWindowSignals::on_focus), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(WebWindowSignals::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(WebWindowSignals::on_state), this);

    // page_address maps config_.url onto the page origin. The view is always shown, so it appears
    // as soon as the window does; the window itself is shown only when config_.visible is set.
    webkit_web_view_load_uri(view_, page_address(config_.url).c_str());
    gtk_widget_show(GTK_WIDGET(view_));
    if (config_.visible) gtk_widget_show(window_);
}

core::Status GtkWebWindow::closed_error() const {
    return core::fail(fmt::format("Window {} is closed", config_.label), core::ErrorKind::NotFound);
}

// Runs the action on the main thread through run_or_post. The task holds only a weak pointer: when
// it runs after the window object is freed it fails with NotFound, and after the GTK window is
// destroyed it returns closed_error.
core::Status GtkWebWindow::act(std::function<core::Status(GtkWebWindow&)> action) {
    std::weak_ptr<GtkWebWindow> weak = weak_from_this();
    return run_or_post(*services_->main_thread, [weak, action = std::move(action)]() -> core::Status {
        auto self = weak.lock();
        if (!self) return core::fail("Window is closed", core::ErrorKind::NotFound);
        if (!self->window_) return self->closed_error();
        return action(*self);
    });
}

// Unlike act, this holds a strong reference and returns the main thread's result, so the window
// object lives until the read finishes. A destroyed GTK window gives a NotFound error, which
// is_visible and is_minimized turn into false.
template <class T>
core::Result<T> GtkWebWindow::query(std::function<core::Result<T>(const GtkWebWindow&)> read) const {
    auto self = std::const_pointer_cast<GtkWebWindow>(shared_from_this());
    return run_on_main(*services_->main_thread, [self, read]() -> core::Result<T> {
        if (!self->window_)
            return core::fail(fmt::format("Window {} is closed", self->label()), core::ErrorKind::NotFound);
        return read(*self);
    });
}

core::Status GtkWebWindow::show() {
    return act([](GtkWebWindow& w) {
        gtk_widget_show(w.window_);
        return core::ok();
    });
}

core::Status GtkWebWindow::hide() {
    return act([](GtkWebWindow& w) {
        gtk_widget_hide(w.window_);
        return core::ok();
    });
}

core::Status GtkWebWindow::minimize() {
    return act([](GtkWebWindow& w) {
        gtk_window_iconify(GTK_WINDOW(w.window_));
        return core::ok();
    });
}

core::Status GtkWebWindow::unminimize() {
    return act([](GtkWebWindow& w) {
        gtk_window_deiconify(GTK_WINDOW(w.window_));
        return core::ok();
    });
}

core::Status GtkWebWindow::set_focus() {
    // Present would also show a hidden window; focus never does.
    return act([](GtkWebWindow& w) {
        if (gtk_widget_get_visible(w.window_)) gtk_window_present(GTK_WINDOW(w.window_));
        return core::ok();
    });
}

core::Status GtkWebWindow::close() {
    return act([](GtkWebWindow& w) {
        gtk_window_close(GTK_WINDOW(w.window_));
        return core::ok();
    });
}

bool GtkWebWindow::is_visible() const {
    auto visible = query<bool>(
        [](const GtkWebWindow& w) -> core::Result<bool> { return gtk_widget_get_visible(w.window_) != FALSE; });
    return visible.value_or(false);
}

bool GtkWebWindow::is_minimized() const {
    auto minimized = query<bool>([](const GtkWebWindow& w) -> core::Result<bool> { return w.iconified_; });
    return minimized.value_or(false);
}

core::Status GtkWebWindow::set_title(const std::string& title) {
    return act([title](GtkWebWindow& w) {
        gtk_window_set_title(GTK_WINDOW(w.window_), title.c_str());
        return core::ok();
    });
}

core::Status GtkWebWindow::set_size(LogicalSize size) {
    return act([size](GtkWebWindow& w) {
        // Sizes are truncated to int and kept at least 1, e.g. a requested width of 0 becomes 1.
        gtk_window_resize(GTK_WINDOW(w.window_), std::max(1, static_cast<int>(size.width)),
                          std::max(1, static_cast<int>(size.height)));
        return core::ok();
    });
}

core::Status GtkWebWindow::set_position(LogicalPosition position) {
    return act([position](GtkWebWindow& w) {
        gtk_window_move(GTK_WINDOW(w.window_), static_cast<int>(position.x), static_cast<int>(position.y));
        return core::ok();
    });
}

// GTK reports the position in logical pixels; multiplying by the integer scale factor gives
// physical pixels, e.g. 100,50 at scale 2 becomes 200,100.
core::Result<PhysicalPosition> GtkWebWindow::outer_position() const {
    return query<PhysicalPosition>([](const GtkWebWindow& w) -> core::Result<PhysicalPosition> {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(w.window_), &x, &y);
        const int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalPosition{x * scale, y * scale};
    });
}

// Same conversion as outer_position: the logical size times the scale, e.g. 800×600 at scale 2
// becomes 1600×1200.
core::Result<PhysicalSize> GtkWebWindow::inner_size() const {
    return query<PhysicalSize>([](const GtkWebWindow& w) -> core::Result<PhysicalSize> {
        int width = 0, height = 0;
        gtk_window_get_size(GTK_WINDOW(w.window_), &width, &height);
        const int scale = gtk_widget_get_scale_factor(w.window_);
        return PhysicalSize{width * scale, height * scale};
    });
}

core::Result<double> GtkWebWindow::scale_factor() const {
    return query<double>([](const GtkWebWindow& w) -> core::Result<double> {
        // GTK3's scale factor is a whole number, so the value returned never has a fraction.
        return static_cast<double>(gtk_widget_get_scale_factor(w.window_));
    });
}

// Starts a window-manager move drag with button 1 from the pointer's current screen position on
// the default seat. If there is no seat or pointer, it fails instead.
core::Status GtkWebWindow::start_dragging() {
    return act([](GtkWebWindow& w) -> core::Status {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w.window_));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return core::fail("Failed to start dragging: no pointer");
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(w.window_), 1, x, y, GDK_CURRENT_TIME);
        return core::ok();
    });
}

// Passes no callback, so neither the script's result nor its errors come back; success means only
// that the script was handed to WebKit.
core::Status GtkWebWindow::eval(const std::string& script) {
    return act([script](GtkWebWindow& w) {
        webkit_web_view_evaluate_javascript(w.view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return core::ok();
    });
}

core::Status GtkWebWindow::open_devtools() {
    // The devtools check happens on the calling thread, before anything is posted.
    if (!services_->devtools_enabled) return core::fail("Developer tools are not enabled");
    return act([](GtkWebWindow& w) {
        webkit_web_inspector_show(webkit_web_view_get_inspector(w.view_));
        return core::ok();
    });
}

// Handlers are called in the order they were registered, each time any window event is raised.
void GtkWebWindow::on_event(WindowEventHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    handlers_.push_back(std::move(handler));
}

core::Status GtkWebWindow::deliver(const std::string& event_message) {
    return eval(event_delivery_script(event_message));
}

// The list is copied under the lock and called outside it, so a handler may register another
// without deadlock; a handler added during a call first runs on the next event. All handlers share
// one event object, so a close prevented by any handler is seen by on_delete afterwards.
void GtkWebWindow::raise(WindowEvent& event) {
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(handlers_mutex_);
        handlers = handlers_;
    }
    for (const auto& handler : handlers) handler(event);
}

// Without a bridge the page gets an error at once. Otherwise the bridge's JSON answer goes back to
// the page as compact text and is reported as a success.
void GtkWebWindow::on_page_message(const std::string& text, std::function<void(bool ok, std::string text)> reply) {
    auto bridge = services_->bridge();
    if (!bridge) {
        reply(false, "The bridge is not connected yet");
        return;
    }
    bridge->handle_text(config_.label, text,
                        [reply](core::Json answer) { reply(true, core::to_compact_text(answer)); });
}

// Disconnecting the signals and clearing window_ and view_ make act, query and the message
// handlers treat the window as closed from here on. Destroyed is raised first, then the event bus
// forgets the label, and the owner's callback runs last.
void GtkWebWindow::on_destroy() {
    g_signal_handlers_disconnect_by_data(window_, this);
    window_ = nullptr;
    view_ = nullptr;
    WindowEvent event(WindowEventKind::Destroyed);
    raise(event);
    if (EventBus* bus = services_->events()) bus->detach_window(config_.label);
    if (on_destroyed_) on_destroyed_(config_.label);
}

}  // namespace velmaris::framework::gtk
