// The framework facilities the page calls directly, as
// "plugin:<facility>|<operation>" commands (docs/bridge-protocol.md lists
// them with their arguments and answers).
//
// Before anything else the router checks the calling window's capabilities
// (AppConfig): an operation runs only when one of the window's capabilities
// grants one of the operation's permissions. A window in no capability
// reaches no facility. Unknown names answer "Command {name} not found".
//
// Operations run on the calling thread (the main thread of a desktop
// backend) in the order they arrive, except those marked `blocking`, which
// run on the runtime so that large file reads never freeze a window.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "framework/invocation.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::framework::plugins {

struct Operation {
    std::vector<std::string> permissions;  // any one of them grants the operation
    bool blocking = false;
    // Reads its arguments through the invocation (the dispatcher's error texts).
    std::function<core::Result<core::Json>(Invocation&)> run;
};

class Router {
public:
    // Settled once, with (true, value) or (false, error value); may be called on any thread.
    using Answer = std::function<void(bool ok, core::Json value)>;
    using Spawn = std::function<void(std::function<void()>)>;

    Router(App& app, Spawn spawn);

    // Registers "plugin:<facility>|<operation>"; a name given twice keeps the last.
    void add(std::string_view facility, std::string_view operation, Operation op);

    static bool is_plugin_call(std::string_view command) { return command.starts_with("plugin:"); }
    static std::string not_allowed_text(std::string_view command, std::string_view window_label);

    void call(const std::string& window_label, const std::string& command, core::Json args, Answer answer);

    // "plugin:store|get", … sorted.
    std::vector<std::string> operation_names() const;

private:
    void run(const std::string& window_label, const std::string& command, const core::Json& args, const Operation& op,
             const Answer& answer);

    App& app_;
    Spawn spawn_;
    std::map<std::string, Operation, std::less<>> operations_;
};

}  // namespace velmaris::framework::plugins
