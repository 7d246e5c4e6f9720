// The updater's commands: get_update_channel, set_update_channel,
// check_for_update, download_and_install_update (with `update-progress`).
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::updater {

core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::updater
