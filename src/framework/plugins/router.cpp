/*
 * Registers operations under "plugin:<facility>|<operation>" keys in a sorted map and dispatches
 * the page's calls to them. call looks the name up and requires one of the operation's permissions
 * to be allowed for the calling window. It then hands blocking operations to spawn_ and runs the
 * rest inline. run builds the invocation, turns any thrown exception into a failed result, and
 * settles the answer once with either the value or the error message.
 */
#include "framework/plugins/router.hpp"

#include <fmt/format.h>

#include <exception>
#include <memory>

#include "core/log.hpp"
#include "framework/app.hpp"
#include "framework/dispatcher.hpp"

namespace velmaris::framework::plugins {

Router::Router(App& app, Spawn spawn) : app_(app), spawn_(std::move(spawn)) {}

void Router::add(std::string_view facility, std::string_view operation, Operation op) {
    operations_[fmt::format("plugin:{}|{}", facility, operation)] = std::move(op);
}

std::string Router::not_allowed_text(std::string_view command, std::string_view window_label) {
    return fmt::format("{} not allowed for window `{}`", command, window_label);
}

std::vector<std::string> Router::operation_names() const {
    std::vector<std::string> names;
    for (const auto& [name, op] : operations_) names.push_back(name);
    return names;
}

void Router::call(const std::string& window_label, const std::string& command, core::Json args, Answer answer) {
    const auto it = operations_.find(command);
    if (it == operations_.end()) {
        answer(false, Dispatcher::not_found_text(command));
        return;
    }
    const Operation& op = it->second;
    // An operation with an empty permission list is never allowed, because any_of over nothing is
    // false.
    const bool allowed = std::any_of(op.permissions.begin(), op.permissions.end(),
                                     [&](const std::string& p) { return app_.config().allows(window_label, p); });
    if (!allowed) {
        core::log::warn("app_lib::bridge", "Refused {} for window {}", command, window_label);
        answer(false, not_allowed_text(command, window_label));
        return;
    }
    if (op.blocking && spawn_) {
        // The arguments move into a shared_ptr so the task, which std::function requires to be
        // copyable, can carry them without copying the JSON.
        auto shared_args = std::make_shared<core::Json>(std::move(args));
        spawn_([this, window_label, command, shared_args, &op, answer] {
            run(window_label, command, *shared_args, op, answer);
        });
        return;
    }
    run(window_label, command, args, op, answer);
}

void Router::run(const std::string& window_label, const std::string& command, const core::Json& args,
                 const Operation& op, const Answer& answer) {
    CommandCall call{command, args, window_label, nullptr};
    Invocation invocation(app_, call);
    core::Result<core::Json> result = core::fail("operation failed");
    try {
        result = op.run(invocation);
    } catch (const std::exception& e) {
        result = core::fail(e.what());
    } catch (...) {
        result = core::fail("unknown error");
    }
    if (result)
        answer(true, std::move(*result));
    else
        answer(false, result.error().message);
}

}  // namespace velmaris::framework::plugins
