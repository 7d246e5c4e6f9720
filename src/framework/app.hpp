// The application as the framework sees it: managed state, events and the
// command table with its bodies. The desktop facilities (windows, tray,
// dialogs, store files, …) are attached by the backend that runs it.
//
// Thread-safety: the members are safe to use from any thread.
#pragma once

#include <memory>
#include <span>

#include "framework/command_registry.hpp"
#include "framework/dispatcher.hpp"
#include "framework/event_bus.hpp"
#include "framework/managed_state.hpp"

namespace velmaris::framework {

class App {
public:
    App(std::span<const CommandName> table, Dispatcher::Spawn spawn);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    ManagedState& state() { return state_; }
    EventBus& events() { return events_; }
    CommandRegistry& commands() { return commands_; }
    Dispatcher& dispatcher() { return dispatcher_; }

private:
    ManagedState state_;
    EventBus events_;
    CommandRegistry commands_;
    Dispatcher dispatcher_;
};

}  // namespace velmaris::framework
