// The page's prompt cache commands: prompts_save_cache, prompts_get_version,
// prompts_clear_cache.
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::prompts {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::prompts
