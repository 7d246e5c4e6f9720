// The application as the framework sees it: its configuration and folders,
// managed state, events, the command table with its bodies, and the desktop
// facilities of the backend that runs it.
//
// Thread-safety: every member may be used from any thread; the facilities
// carry their calls to the main thread themselves.
#pragma once

#include <memory>
#include <optional>
#include <span>

#include "core/paths.hpp"
#include "framework/app_config.hpp"
#include "framework/command_registry.hpp"
#include "framework/dispatcher.hpp"
#include "framework/event_bus.hpp"
#include "framework/facilities.hpp"
#include "framework/managed_state.hpp"

namespace velmaris::framework {

struct AppOptions {
    AppConfig config;
    std::optional<core::Paths> paths;      // none: every folder answers "unknown path"
    std::span<const CommandName> commands;
    Dispatcher::Spawn spawn;               // where asynchronous commands run
};

class App {
public:
    App(AppOptions options, Facilities facilities);
    // A bare application for tests of the command layer: no facilities.
    App(std::span<const CommandName> table, Dispatcher::Spawn spawn);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppConfig& config() const { return config_; }
    // Throws never; an application without folders answers "unknown path".
    const core::Paths& paths() const { return paths_; }
    ManagedState& state() { return state_; }
    EventBus& events() { return events_; }
    CommandRegistry& commands() { return commands_; }
    Dispatcher& dispatcher() { return dispatcher_; }
    const Facilities& facilities() const { return facilities_; }

    MainThread& main_thread() const { return *facilities_.main_thread; }
    RunLoop& run_loop() const { return *facilities_.run_loop; }
    WindowManager& windows() const { return *facilities_.windows; }
    TrayHost& tray() const { return *facilities_.tray; }
    Dialogs& dialogs() const { return *facilities_.dialogs; }
    Clipboard& clipboard() const { return *facilities_.clipboard; }
    GlobalShortcuts& shortcuts() const { return *facilities_.shortcuts; }
    Notifier& notifier() const { return *facilities_.notifier; }
    Opener& opener() const { return *facilities_.opener; }
    DeepLinks& deep_links() const { return *facilities_.deep_links; }

private:
    AppConfig config_;
    core::Paths paths_;
    ManagedState state_;
    EventBus events_;
    CommandRegistry commands_;
    Dispatcher dispatcher_;
    Facilities facilities_;
};

}  // namespace velmaris::framework
