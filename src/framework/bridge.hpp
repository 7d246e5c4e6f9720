// The page's way into the core, whatever carries the messages (the WebKit
// script-message handler of the program, the WebSocket of the test host).
//
// handle() takes one message of docs/bridge-protocol.md from the window
// `label` and answers it once with {"ok": true, "value": …} or
// {"ok": false, "error": …}:
//   invoke of a command          → the application's Dispatcher; a name
//                                  without a body answers "Command {name} not found";
//   invoke of plugin:<f>|<op>    → the facility router (capabilities checked first);
//   emit                         → the event bus (to every window, or to `target`).
// The sender must already be known to be our own page: the transport checks
// the origin before it hands a message over.
//
// Thread-safety: handle() may be called from any thread (the main thread of
// a desktop backend); the answer may come on any thread, and the transport
// carries it back itself. The bridge lives as long as the application.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "framework/dispatcher.hpp"
#include "framework/fs_scope.hpp"
#include "framework/plugins/router.hpp"
#include "framework/store.hpp"

namespace velmaris::framework {

class App;

class Bridge {
public:
    using Answer = std::function<void(core::Json answer)>;

    // `spawn` runs the facility operations that may block (file reads);
    // by default the process runtime's worker pool.
    explicit Bridge(App& app, Dispatcher::Spawn spawn = {});
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    void handle(const std::string& window_label, const core::Json& message, Answer answer);
    // The same for message text; text that is not JSON is answered with an error.
    void handle_text(const std::string& window_label, std::string_view text, Answer answer);

    // A file the user dropped on the window becomes readable by that window.
    void allow_dropped_file(const std::string& window_label, const std::filesystem::path& path);

    App& app() const { return app_; }
    plugins::Router& plugins() { return router_; }
    const std::shared_ptr<StoreManager>& stores() const { return stores_; }

    static core::Json answer_value(core::Json value);
    static core::Json answer_error(core::Json error);

private:
    void invoke(const std::string& window_label, const core::Json& message, Answer answer);
    void emit(const std::string& window_label, const core::Json& message, Answer answer);

    App& app_;
    std::shared_ptr<StoreManager> stores_;
    std::shared_ptr<WindowFileScopes> file_scopes_;
    plugins::Router router_;
};

// A window backend whose windows carry page messages (the GTK backend)
// implements this next to its WindowManager.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Every window, present and later, hands its page's messages to `bridge`.
    virtual void connect_bridge(std::shared_ptr<Bridge> bridge) = 0;
};

// Builds the bridge of `app` and connects it to the application's window
// backend when that backend carries pages. Call once, right after the
// application is built and before its windows load their pages.
std::shared_ptr<Bridge> connect_bridge(App& app);

}  // namespace velmaris::framework
