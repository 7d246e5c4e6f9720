#include "lib/commands.hpp"

#include "api/commands.hpp"
#include "database/commands.hpp"
#include "lib/platform_info.hpp"
#include "lib/preference_commands.hpp"

namespace velmaris::shell {

core::Status attach_all_commands(framework::CommandRegistry& registry) {
    // One line per subsystem, in subsystem order, as each one lands.
    VEL_TRY_STATUS(database::commands::attach_database_commands(registry));
    VEL_TRY_STATUS(api::attach_commands(registry));
    VEL_TRY_STATUS(attach_preference_commands(registry));
    VEL_TRY_STATUS(attach_platform_commands(registry));
    return core::ok();
}

}  // namespace velmaris::shell
