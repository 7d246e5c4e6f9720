// What a command body sees of its call: its arguments, read by key with the
// dispatcher's texts, the managed state, the event bus and the calling window.
//
//   required:  "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key {key}"
//   bytes:     "invalid args `{key}` for command `{cmd}`: command {cmd} expected a value for key {key}
//               but the IPC call used a bytes payload"
//   wrong:     "invalid args `{key}` for command `{cmd}`: {what the reader found and expected}"
//
// An optional argument left out or sent as null reads as absent. Keys that
// belong to no parameter are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/command_call.hpp"
#include "framework/event_bus.hpp"
#include "framework/managed_state.hpp"

namespace velmaris::framework {

class App;

class Invocation {
public:
    Invocation(App& app, CommandCall& call) : app_(app), call_(call) {}

    const std::string& command() const { return call_.command; }
    const std::string& window_label() const { return call_.window_label; }
    App& app() const { return app_; }
    ManagedState& state() const;
    EventBus& events() const;

    template <class T>
    core::Result<T> arg(std::string_view key) const {
        auto node = lookup(key);
        if (!node) return core::fail(std::move(node).error());
        if (!*node) return core::fail(invalid(key, fmt::format("command {} missing required key {}", command(), key)));
        auto value = core::record::from_json<T>(**node);
        if (!value) return core::fail(invalid(key, value.error().message));
        return std::move(*value);
    }

    template <class T>
    core::Result<std::optional<T>> optional_arg(std::string_view key) const {
        auto node = lookup(key);
        if (!node) return core::fail(std::move(node).error());
        if (!*node || (*node)->is_null()) return std::optional<T>();
        auto value = core::record::from_json<T>(**node);
        if (!value) return core::fail(invalid(key, value.error().message));
        return std::optional<T>(std::move(*value));
    }

    // The managed value of type T; `parameter` is the body's parameter name
    // ("state", "managerState", …), which the error text names.
    template <class T>
    core::Result<std::shared_ptr<T>> managed(std::string_view parameter) const {
        return state().template require<T>(parameter, command());
    }

    // The whole argument object (empty object for a bytes payload).
    const core::Json& arguments() const;

    // For a synchronous command whose work must leave the calling (main)
    // thread: the body takes the reply and answers it later from elsewhere;
    // its own success value is then ignored (an error it returns still goes out).
    std::shared_ptr<Reply> defer_reply() {
        deferred_ = true;
        return call_.reply;
    }
    bool deferred() const { return deferred_; }

private:
    // nullptr: key absent. Error: bytes payload.
    core::Result<const core::Json*> lookup(std::string_view key) const;
    core::Error invalid(std::string_view key, std::string_view reason) const {
        return core::Error(fmt::format("invalid args `{}` for command `{}`: {}", key, command(), reason),
                           core::ErrorKind::InvalidInput);
    }

    App& app_;
    CommandCall& call_;
    bool deferred_ = false;
};

}  // namespace velmaris::framework
