// What every GTK window shares: the main thread, the run loop, the opener for
// links that leave the page, the web context, and (once the application is
// built) the bridge and the event bus.
#pragma once

#include <memory>
#include <mutex>

#include "framework/bridge.hpp"
#include "framework/desktop.hpp"
#include "framework/event_bus.hpp"
#include "framework/gtk/web_context.hpp"
#include "framework/main_thread.hpp"
#include "framework/run_loop.hpp"

namespace velmaris::framework::gtk {

struct WindowServices {
    std::shared_ptr<MainThread> main_thread;
    std::shared_ptr<RunLoop> run_loop;
    std::shared_ptr<Opener> opener;
    std::shared_ptr<WebContext> web;
    bool devtools_enabled = false;  // VELMARIS_DEVTOOLS is exactly "1"

    std::shared_ptr<Bridge> bridge() const {
        std::lock_guard lock(mutex);
        return bridge_;
    }
    void set_bridge(std::shared_ptr<Bridge> bridge) {
        std::lock_guard lock(mutex);
        bridge_ = std::move(bridge);
    }
    EventBus* events() const {
        std::lock_guard lock(mutex);
        return events_;
    }
    void set_events(EventBus* bus) {
        std::lock_guard lock(mutex);
        events_ = bus;
    }

private:
    mutable std::mutex mutex;
    std::shared_ptr<Bridge> bridge_;
    EventBus* events_ = nullptr;
};

}  // namespace velmaris::framework::gtk
