/*
 * Registers the audio subsystem's page commands: the device list answered here, then the command
 * groups of the other audio modules, in a fixed order.
 */
#include "audio/commands.hpp"

#include "audio/device_recovery_task.hpp"
#include "audio/devices/discovery.hpp"
#include "audio/meeting_detection_commands.hpp"
#include "audio/reconnection_commands.hpp"
#include "audio/recording_preferences.hpp"
#include "audio/simple_level_monitor.hpp"
#include "audio/system_audio_commands.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

core::Result<std::vector<AudioDevice>> get_audio_devices(framework::Invocation&) {
    auto listed = devices::list_audio_devices();
    // Keeps the listing error but prefixes it, so the message says the device listing failed.
    if (!listed) return core::fail(listed.error().prefixed("Failed to list audio devices: "));
    return listed;
}

}  // namespace

core::Status attach_commands(framework::CommandRegistry& registry) {
    // The first attach that fails stops the rest and its status is returned; the groups after it
    // stay unregistered.
    VEL_TRY_STATUS(registry.attach("get_audio_devices", get_audio_devices));
    VEL_TRY_STATUS(attach_device_recovery_commands(registry));
    VEL_TRY_STATUS(attach_level_monitor_commands(registry));
    VEL_TRY_STATUS(attach_meeting_detection_commands(registry));
    VEL_TRY_STATUS(attach_reconnection_commands(registry));
    VEL_TRY_STATUS(attach_recording_preference_commands(registry));
    VEL_TRY_STATUS(attach_system_audio_commands(registry));
    return core::ok();
}

}  // namespace velmaris::audio
