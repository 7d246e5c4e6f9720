#include "audio/commands.hpp"

#include "audio/devices/discovery.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

core::Result<std::vector<AudioDevice>> get_audio_devices(framework::Invocation&) {
    auto listed = devices::list_audio_devices();
    if (!listed) return core::fail(listed.error().prefixed("Failed to list audio devices: "));
    return listed;
}

}  // namespace

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("get_audio_devices", get_audio_devices));
    return core::ok();
}

}  // namespace velmaris::audio
