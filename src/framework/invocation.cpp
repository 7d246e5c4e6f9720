/*
 * Reads a command's arguments from the call body, a variant holding either JSON or bytes, and
 * forwards state and event lookups to the App.
 */
#include "framework/invocation.hpp"

#include "framework/app.hpp"

namespace velmaris::framework {

ManagedState& Invocation::state() const { return app_.state(); }

EventBus& Invocation::events() const { return app_.events(); }

const core::Json& Invocation::arguments() const {
    // Any body that is not a JSON object reads as one shared static empty object, so the returned
    // reference stays valid.
    static const core::Json empty = core::Json::object();
    if (const auto* json = std::get_if<core::Json>(&call_.body); json && json->is_object()) return *json;
    return empty;
}

core::Result<const core::Json*> Invocation::lookup(std::string_view key) const {
    const auto* json = std::get_if<core::Json>(&call_.body);
    if (!json)
        return core::fail(invalid(key, fmt::format("command {} expected a value for key {} but the IPC call used a "
                                                   "bytes payload",
                                                   command(), key)));
    // A JSON body that is not an object reads every key as absent; a found key yields a pointer
    // into the call's own body.
    if (!json->is_object()) return static_cast<const core::Json*>(nullptr);
    const auto it = json->find(std::string(key));
    if (it == json->end()) return static_cast<const core::Json*>(nullptr);
    return &*it;
}

}  // namespace velmaris::framework
