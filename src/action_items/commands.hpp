// The nineteen action-item commands: listing, adding and deleting, editing
// (due dates, priority, flag, completion, bulk), the extraction and scan
// commands, and the briefing mode and briefing commands.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::action_items {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::action_items
