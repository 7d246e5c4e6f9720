// The GTK windows by label. A window that goes away leaves the manager; when
// the last one went away the run loop gets an exit request without a code.
// Windows hand page messages to the bridge once it is connected and receive
// events from the bus once it is connected.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "framework/bridge.hpp"
#include "framework/gtk/web_window.hpp"
#include "framework/gtk/window_services.hpp"
#include "framework/window.hpp"

namespace velmaris::framework::gtk {

class GtkWindowManager final : public WindowManager,
                               public PageHost,
                               public std::enable_shared_from_this<GtkWindowManager> {
public:
    explicit GtkWindowManager(std::shared_ptr<WindowServices> services);

    std::shared_ptr<Window> get(const std::string& label) const override;
    core::Result<std::shared_ptr<Window>> create(const WindowConfig& config) override;
    std::vector<std::string> labels() const override;
    std::vector<Monitor> monitors() const override;
    void connect_events(EventBus& bus) override;
    void connect_bridge(std::shared_ptr<Bridge> bridge) override;

    // For tests.
    std::shared_ptr<GtkWebWindow> web_window(const std::string& label) const;

private:
    void attach(const std::shared_ptr<GtkWebWindow>& window);
    void forget(const std::string& label);

    std::shared_ptr<WindowServices> services_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkWebWindow>> windows_;
};

}  // namespace velmaris::framework::gtk
