#include "lib/commands.hpp"

#include "audio/transcription_commands.hpp"
#include "cloud_streaming/commands.hpp"
#include "database/commands.hpp"

namespace velmaris::shell {

core::Status attach_all_commands(framework::CommandRegistry& registry) {
    // One line per subsystem, in subsystem order, as each one lands.
    VEL_TRY_STATUS(database::commands::attach_database_commands(registry));
    VEL_TRY_STATUS(audio::attach_transcription_commands(registry));
    VEL_TRY_STATUS(cloud_streaming::attach_commands(registry));
    return core::ok();
}

}  // namespace velmaris::shell
