/*
 * Routes a call to its attached body. Synchronous bodies run inline; every other body goes through
 * the spawn function, with the call moved into shared storage. run turns the body's result or any
 * escaping exception into one resolve or one reject.
 */
#include "framework/dispatcher.hpp"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "core/log.hpp"

namespace velmaris::framework {

Dispatcher::Dispatcher(App& app, CommandRegistry& registry, Spawn spawn)
    : app_(app), registry_(registry), spawn_(std::move(spawn)) {}

std::string Dispatcher::not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

bool Dispatcher::dispatch(CommandCall call) {
    const auto* entry = registry_.find_attached(call.command);
    if (!entry) return false;
    if (entry->spec.mode == CommandMode::Sync && !entry->off_main_thread) {
        run(*entry, call);
        return true;
    }
    // The call must outlive dispatch while the task waits, so it is moved into shared storage that
    // the copyable task lambda keeps alive.
    auto shared = std::make_shared<CommandCall>(std::move(call));
    spawn_([this, entry, shared] { run(*entry, *shared); });
    return true;
}

void Dispatcher::run(const CommandRegistry::Entry& entry, CommandCall& call) {
    Invocation invocation(app_, call);
    core::Result<core::Json> result = core::fail("command failed");
    try {
        result = entry.handler(invocation);
    } catch (const std::exception& e) {
        core::log::error("app_lib", "Command {} failed: {}", call.command, e.what());
        result = core::fail(e.what());
    } catch (...) {
        result = core::fail("unknown error");
    }
    // A call without a reply channel runs only for its effects, and nothing is settled.
    if (!call.reply) return;
    if (result) call.reply->resolve(std::move(*result));
    else call.reply->reject(result.error().message);
}

}  // namespace velmaris::framework
