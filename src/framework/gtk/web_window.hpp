// One application window: a GtkWindow holding a WebKitWebView that shows our
// page. Every method may be called from any thread: actions are carried to
// the main thread (queued when called elsewhere), queries wait for it.
//
// The view only ever shows our own origin: navigation elsewhere is refused,
// and a link the user follows to http, https or mailto opens with the
// desktop's opener. Page messages are accepted only while the view shows our
// origin, and go to the bridge with this window's label.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/gtk/window_services.hpp"
#include "framework/window.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace velmaris::framework::gtk {

class GtkWebWindow final : public Window, public std::enable_shared_from_this<GtkWebWindow> {
public:
    using DestroyedCallback = std::function<void(const std::string& label)>;

    // On the main thread: builds the window and starts loading its page.
    static std::shared_ptr<GtkWebWindow> create(const WindowConfig& config, std::shared_ptr<WindowServices> services,
                                                DestroyedCallback on_destroyed);
    ~GtkWebWindow() override;

    const std::string& label() const override { return config_.label; }

    core::Status show() override;
    core::Status hide() override;
    core::Status minimize() override;
    core::Status unminimize() override;
    core::Status set_focus() override;
    core::Status close() override;
    bool is_visible() const override;
    bool is_minimized() const override;

    core::Status set_title(const std::string& title) override;
    core::Status set_size(LogicalSize size) override;
    core::Status set_position(LogicalPosition position) override;
    core::Result<PhysicalPosition> outer_position() const override;
    core::Result<PhysicalSize> inner_size() const override;
    core::Result<double> scale_factor() const override;
    core::Status start_dragging() override;

    core::Status eval(const std::string& script) override;
    core::Status open_devtools() override;

    void on_event(WindowEventHandler handler) override;

    // The event bus hands event messages here.
    core::Status deliver(const std::string& event_message);

    // For tests: the GtkWindow (nullptr once destroyed). Main thread only.
    GtkWidget* widget() const { return window_; }

private:
    GtkWebWindow(WindowConfig config, std::shared_ptr<WindowServices> services, DestroyedCallback on_destroyed);
    void build();
    // Runs `action` on the main thread with the live window.
    core::Status act(std::function<core::Status(GtkWebWindow&)> action);
    template <class T>
    core::Result<T> query(std::function<core::Result<T>(const GtkWebWindow&)> read) const;
    core::Status closed_error() const;

    void raise(WindowEvent& event);
    void on_page_message(const std::string& text, std::function<void(bool ok, std::string text)> reply);
    void on_destroy();

    friend struct WebWindowSignals;

    WindowConfig config_;
    std::shared_ptr<WindowServices> services_;
    DestroyedCallback on_destroyed_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool iconified_ = false;
    int last_x_ = 0, last_y_ = 0, last_width_ = 0, last_height_ = 0;
    mutable std::mutex handlers_mutex_;
    std::vector<WindowEventHandler> handlers_;
};

}  // namespace velmaris::framework::gtk
