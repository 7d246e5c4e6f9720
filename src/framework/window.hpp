// Windows of the application, each with its web view, found by label.
//
// Every method may be called from any thread; a backend carries the call to
// the main thread. set_focus() never shows a hidden window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "framework/app_config.hpp"

namespace velmaris::framework {

class EventBus;

struct LogicalSize {
    double width = 0;
    double height = 0;
};
struct LogicalPosition {
    double x = 0;
    double y = 0;
};
// One monitor's rectangle in logical coordinates.
struct Monitor {
    LogicalPosition origin;
    LogicalSize size;
    bool primary = false;
};

struct PhysicalSize {
    int width = 0;
    int height = 0;
};
struct PhysicalPosition {
    int x = 0;
    int y = 0;
};

enum class WindowEventKind { CloseRequested, Focused, Blurred, Moved, Resized, Destroyed };

class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
    WindowEventKind kind() const { return kind_; }
    // Only meaningful for CloseRequested: the window stays open.
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    WindowEventKind kind_;
    bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;

    virtual core::Status show() = 0;
    virtual core::Status hide() = 0;
    virtual core::Status minimize() = 0;
    virtual core::Status unminimize() = 0;
    virtual core::Status set_focus() = 0;
    virtual core::Status close() = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;

    virtual core::Status set_title(const std::string& title) = 0;
    virtual core::Status set_size(LogicalSize size) = 0;
    virtual core::Status set_position(LogicalPosition position) = 0;
    virtual core::Result<PhysicalPosition> outer_position() const = 0;
    virtual core::Result<PhysicalSize> inner_size() const = 0;
    virtual core::Result<double> scale_factor() const = 0;
    virtual core::Status start_dragging() = 0;

    // Runs a script in the window's page.
    virtual core::Status eval(const std::string& script) = 0;
    virtual core::Status open_devtools() = 0;

    // Handlers run on the main thread in the order they were added.
    virtual void on_event(WindowEventHandler handler) = 0;
};

class WindowManager {
public:
    virtual ~WindowManager() = default;
    virtual std::shared_ptr<Window> get(const std::string& label) const = 0;
    virtual core::Result<std::shared_ptr<Window>> create(const WindowConfig& config) = 0;
    virtual std::vector<std::string> labels() const = 0;
    // The monitors, in the display's order; empty when the backend has none.
    virtual std::vector<Monitor> monitors() const { return {}; }
    // Attaches every window, present and later ones, to the bus as a sink of
    // its event messages, and detaches a window when it goes away. Called once
    // when the application is built; the bus outlives the windows.
    virtual void connect_events(EventBus& bus) { (void)bus; }
};

}  // namespace velmaris::framework
