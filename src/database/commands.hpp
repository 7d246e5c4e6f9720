// The database commands of the page: where the database folder is, opening
// it, a first-launch question, choosing, detecting and importing a legacy
// database file, and initialising afresh. Log target
// app_lib::database::commands.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::database::commands {

core::Status attach_database_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::database::commands
