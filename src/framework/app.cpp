/*
 * Builds the application from its options and facilities; the table-and-spawn constructor
 * delegates with a default configuration, no paths and no facilities set.
 */
#include "framework/app.hpp"

namespace velmaris::framework {
namespace {

// Paths that resolve nothing: every getter answers "unknown path".
core::Paths unresolved_paths(const std::string& identifier) { return core::Paths(identifier, core::PathInputs{}); }

}  // namespace

// Members initialize in declaration order, so config_ is filled before paths_ reads its
// identifier, and commands_ exists before dispatcher_ takes it.
App::App(AppOptions options, Facilities facilities)
    : config_(std::move(options.config)),
      paths_(options.paths ? std::move(*options.paths) : unresolved_paths(config_.identifier)),
      commands_(options.commands),
      dispatcher_(*this, commands_, std::move(options.spawn)),
      facilities_(std::move(facilities)) {}

App::App(std::span<const CommandName> table, Dispatcher::Spawn spawn)
    : App(AppOptions{AppConfig{}, std::nullopt, table, std::move(spawn)}, Facilities{}) {}

}  // namespace velmaris::framework
