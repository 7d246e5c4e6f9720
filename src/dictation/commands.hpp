// The fifteen dictation_ commands of the bridge.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::dictation {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::dictation
