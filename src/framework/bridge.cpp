/*
 * Parses page messages and routes them: command invocations go to the application's dispatcher,
 * plugin calls and emitted events go to the facility router, and every settlement is wrapped into
 * an {ok, value} or {ok, error} answer object. The bridge holds the store manager, the per-window
 * file scopes and the router, and the operations it registers share them through a services
 * bundle. connect_bridge builds a bridge and hands it to the window backend when that backend
 * carries pages.
 */
#include "framework/bridge.hpp"

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"
#include "framework/plugins/services.hpp"

namespace velmaris::framework {
namespace {

constexpr const char* kLogTarget = "app_lib::bridge";

// The default spawn: each blocking router operation runs on the process runtime's pool.
Dispatcher::Spawn runtime_spawn() {
    return [](std::function<void()> task) { core::runtime().spawn(std::move(task)); };
}

// Null when the key is absent; every caller has an object by this point.
const core::Json* member(const core::Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Turns an (ok, value) settlement into the answer object of the wire format.
plugins::Router::Answer settle_with(Bridge::Answer answer) {
    // The answer is moved into the settle function, so each settlement calls it with the wrapped
    // value or error.
    return [answer = std::move(answer)](bool ok, core::Json value) {
        answer(ok ? Bridge::answer_value(std::move(value)) : Bridge::answer_error(std::move(value)));
    };
}

}  // namespace

// file_scopes_ is shared, so grants for dropped files made here are seen by the file operations
// the services register.
Bridge::Bridge(App& app, Dispatcher::Spawn spawn)
    : app_(app),
      stores_(StoreManager::of(app)),
      file_scopes_(std::make_shared<WindowFileScopes>(app.config(), app.paths())),
      router_(app, spawn ? std::move(spawn) : runtime_spawn()) {
    // The restart callback captures this, so it relies on the bridge outliving the router's
    // operations.
    plugins::Services services{app_, stores_, file_scopes_,
                               [this] { return plugins::restart_process(app_, *stores_); }};
    plugins::add_all_operations(router_, services);
}

core::Json Bridge::answer_value(core::Json value) {
    core::Json answer = core::Json::object();
    answer["ok"] = true;
    answer["value"] = std::move(value);
    return answer;
}

core::Json Bridge::answer_error(core::Json error) {
    core::Json answer = core::Json::object();
    answer["ok"] = false;
    answer["error"] = std::move(error);
    return answer;
}

void Bridge::handle_text(const std::string& window_label, std::string_view text, Answer answer) {
    auto message = core::parse_json(text);
    if (!message) {
        answer(answer_error("Malformed bridge message: " + message.error().message));
        return;
    }
    handle(window_label, *message, std::move(answer));
}

void Bridge::handle(const std::string& window_label, const core::Json& message, Answer answer) {
    const core::Json* kind = message.is_object() ? member(message, "kind") : nullptr;
    // A message that is no object, has no kind, or has another kind falls through to one error
    // answer.
    if (kind && *kind == "invoke") return invoke(window_label, message, std::move(answer));
    if (kind && *kind == "emit") return emit(window_label, message, std::move(answer));
    answer(answer_error("Malformed bridge message: expected kind `invoke` or `emit`"));
}

void Bridge::invoke(const std::string& window_label, const core::Json& message, Answer answer) {
    const core::Json* cmd = member(message, "cmd");
    if (!cmd || !cmd->is_string()) {
        answer(answer_error("Malformed bridge message: `cmd` must be a string"));
        return;
    }
    const std::string command = cmd->get<std::string>();
    const core::Json* args_node = member(message, "args");
    // Absent or null args become an empty object, so handlers always receive an object.
    core::Json args = args_node && !args_node->is_null() ? *args_node : core::Json::object();
    // Names of the plugin:<f>|<op> form never reach the dispatcher.
    if (plugins::Router::is_plugin_call(command)) {
        router_.call(window_label, command, std::move(args), settle_with(std::move(answer)));
        return;
    }
    // The reply is shared so the command can settle it later on any thread; when dispatch finds no
    // body, the rejection here settles it, and Reply ignores any later settlement.
    auto reply = std::make_shared<Reply>(settle_with(std::move(answer)));
    if (!app_.dispatcher().dispatch(CommandCall{command, std::move(args), window_label, reply}))
        reply->reject(Dispatcher::not_found_text(command));
}

void Bridge::emit(const std::string& window_label, const core::Json& message, Answer answer) {
    const core::Json* event = member(message, "event");
    if (!event || !event->is_string()) {
        answer(answer_error("Malformed bridge message: `event` must be a string"));
        return;
    }
    const core::Json* target = member(message, "target");
    const core::Json* payload = member(message, "payload");
    // An event is restated as a router call whose args carry the event, the payload (null when
    // absent) and an optional target.
    core::Json args = core::Json::object();
    args["event"] = *event;
    args["payload"] = payload ? *payload : core::Json(nullptr);
    // Only a string target selects emit_to; a target of any other type is dropped and the event
    // goes to every window.
    const bool to_one = target && target->is_string();
    if (to_one) args["target"] = *target;
    router_.call(window_label, to_one ? "plugin:event|emit_to" : "plugin:event|emit", std::move(args),
                 settle_with(std::move(answer)));
}

void Bridge::allow_dropped_file(const std::string& window_label, const std::filesystem::path& path) {
    file_scopes_->allow_dropped_file(window_label, path);
}

std::shared_ptr<Bridge> connect_bridge(App& app) {
    auto bridge = std::make_shared<Bridge>(app);
    // Only a windows backend that also implements PageHost receives the bridge; otherwise it is
    // returned unconnected for another transport to use.
    if (auto* host = dynamic_cast<PageHost*>(app.facilities().windows.get())) {
        host->connect_bridge(bridge);
    } else {
        core::log::info(kLogTarget, "The window backend carries no pages; the bridge waits for another transport");
    }
    return bridge;
}

}  // namespace velmaris::framework
