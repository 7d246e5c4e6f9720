#include "framework/gtk/window_manager.hpp"

#include <fmt/format.h>

#include <gtk/gtk.h>

#include "framework/app.hpp"

namespace velmaris::framework::gtk {

GtkWindowManager::GtkWindowManager(std::shared_ptr<WindowServices> services) : services_(std::move(services)) {}

std::shared_ptr<Window> GtkWindowManager::get(const std::string& label) const { return web_window(label); }

std::shared_ptr<GtkWebWindow> GtkWindowManager::web_window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> GtkWindowManager::labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& [label, window] : windows_) labels.push_back(label);
    return labels;
}

core::Result<std::shared_ptr<Window>> GtkWindowManager::create(const WindowConfig& config) {
    if (config.label.empty()) return core::fail("A window needs a label", core::ErrorKind::InvalidInput);
    if (get(config.label))
        return core::fail(fmt::format("A window with the label {} already exists", config.label),
                          core::ErrorKind::InvalidInput);
    std::weak_ptr<GtkWindowManager> weak = weak_from_this();
    auto window = run_on_main(*services_->main_thread, [&] {
        return GtkWebWindow::create(config, services_, [weak](const std::string& label) {
            if (auto self = weak.lock()) self->forget(label);
        });
    });
    if (!window) return core::fail("The application is shutting down", core::ErrorKind::Cancelled);
    {
        std::lock_guard lock(mutex_);
        windows_[config.label] = window;
    }
    attach(window);
    return std::shared_ptr<Window>(window);
}

void GtkWindowManager::attach(const std::shared_ptr<GtkWebWindow>& window) {
    EventBus* bus = services_->events();
    if (!bus) return;
    std::weak_ptr<GtkWebWindow> weak = window;
    bus->attach_window(window->label(), [weak](const std::string& message) -> core::Status {
        auto live = weak.lock();
        if (!live) return core::fail("Window is closed", core::ErrorKind::NotFound);
        return live->deliver(message);
    });
}

void GtkWindowManager::connect_events(EventBus& bus) {
    services_->set_events(&bus);
    std::vector<std::shared_ptr<GtkWebWindow>> present;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [label, window] : windows_) present.push_back(window);
    }
    for (const auto& window : present) attach(window);
}

void GtkWindowManager::connect_bridge(std::shared_ptr<Bridge> bridge) {
    EventBus& bus = bridge->app().events();
    services_->set_bridge(std::move(bridge));
    connect_events(bus);
}

void GtkWindowManager::forget(const std::string& label) {
    // Later, so the window is not destroyed from inside its own signal handler.
    std::weak_ptr<GtkWindowManager> weak = weak_from_this();
    services_->main_thread->post([weak, label] {
        auto self = weak.lock();
        if (!self) return;
        bool last = false;
        {
            std::lock_guard lock(self->mutex_);
            self->windows_.erase(label);
            last = self->windows_.empty();
        }
        if (last && self->services_->run_loop) self->services_->run_loop->request_exit_without_code();
    });
}

}  // namespace velmaris::framework::gtk

namespace velmaris::framework::gtk {

// GDK reports monitor geometry in application (logical) pixels already.
// Call on the main thread.
std::vector<Monitor> GtkWindowManager::monitors() const {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        out.push_back(Monitor{{double(area.x), double(area.y)}, {double(area.width), double(area.height)},
                              monitor == primary || (primary == nullptr && i == 0)});
    }
    return out;
}

}  // namespace velmaris::framework::gtk
