#include "lib/commands.hpp"

namespace velmaris::shell {

core::Status attach_all_commands(framework::CommandRegistry& registry) {
    // One line per subsystem, in subsystem order, as each one lands.
    (void)registry;
    return core::ok();
}

}  // namespace velmaris::shell
