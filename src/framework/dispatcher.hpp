// Selects a command by its exact name and runs it: a synchronous command on
// the calling thread (the main thread) before dispatch returns, an
// asynchronous one (or a synchronous one marked to run off the main thread)
// as a task on the runtime, before any argument is read.
// Every handled call is settled exactly once; a body's error text goes to the
// page unchanged, and an exception escaping a body becomes its error text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/command_call.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::framework {

class App;

class Dispatcher {
public:
    using Spawn = std::function<void(std::function<void()>)>;

    Dispatcher(App& app, CommandRegistry& registry, Spawn spawn);

    // True for every name that has a body, whatever then happens to the call;
    // false otherwise, and the caller answers with not_found_text.
    bool dispatch(CommandCall call);

    // "Command {name} not found"
    static std::string not_found_text(std::string_view name);

private:
    void run(const CommandRegistry::Entry& entry, CommandCall& call);

    App& app_;
    CommandRegistry& registry_;
    Spawn spawn_;
};

}  // namespace velmaris::framework
