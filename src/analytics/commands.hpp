// The page's product-analytics commands: the client's life (init, disable,
// identify, sessions), the event commands and the meeting-ended report.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::analytics {

core::Status attach_analytics_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::analytics
