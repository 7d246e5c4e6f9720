// The system commands: log reading, the console window, the auto-pause
// records and the finalisation of an interrupted meeting.
#pragma once

#include <string_view>

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::system {

inline constexpr std::string_view kTarget = "app_lib::system::commands";

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::system
