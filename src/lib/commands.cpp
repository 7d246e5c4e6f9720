#include "lib/commands.hpp"

#include "database/commands.hpp"
#include "lib/model_commands.hpp"
#include "llm_engine_toggle.hpp"
#include "local_ai.hpp"
#include "prompts/commands.hpp"

namespace velmaris::shell {

core::Status attach_all_commands(framework::CommandRegistry& registry) {
    // One line per subsystem, in subsystem order, as each one lands.
    VEL_TRY_STATUS(database::commands::attach_database_commands(registry));
    VEL_TRY_STATUS(prompts::attach_commands(registry));
    VEL_TRY_STATUS(local_ai::attach_commands(registry));
    VEL_TRY_STATUS(llm_engine_toggle::attach_commands(registry));
    VEL_TRY_STATUS(attach_model_commands(registry));
    return core::ok();
}

}  // namespace velmaris::shell
