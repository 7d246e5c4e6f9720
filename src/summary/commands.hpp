// The page's summary commands: starting a summary (api_process_transcript),
// its state and result (api_get_summary), the revision history of edits and
// snapshots, and the user's own notes. All accept an optional authToken and
// do not use it. Log target: app_lib::summary::commands.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::summary {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::summary
