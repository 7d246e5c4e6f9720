/*
 * Registers every command family on one registry in a fixed order, returning the first failure and
 * skipping the families after it.
 */
#include "api/commands.hpp"

namespace velmaris::api {

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(attach_save_commands(registry));
    VEL_TRY_STATUS(attach_library_commands(registry));
    VEL_TRY_STATUS(attach_edit_commands(registry));
    VEL_TRY_STATUS(attach_folder_commands(registry));
    VEL_TRY_STATUS(attach_config_commands(registry));
    VEL_TRY_STATUS(attach_link_commands(registry));
    VEL_TRY_STATUS(attach_companion_commands(registry));
    VEL_TRY_STATUS(attach_profile_commands(registry));
    return core::ok();
}

}  // namespace velmaris::api
