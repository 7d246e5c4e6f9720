// Attaches the bodies of every subsystem's commands to the command table.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::shell {

// Fails on the first name that is not in the table or is attached twice.
core::Status attach_all_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::shell
