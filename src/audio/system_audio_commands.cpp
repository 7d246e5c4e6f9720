/*
 * Registers the page's system-audio commands around a detector slot the framework manages under
 * the name "detectorState". Monitoring start, stop and status share that slot under its lock, so a
 * second start, or a stop without a start, fails with a message instead of replacing or resetting
 * the detector. The permission and device-list commands ask the current audio backend, while
 * direct capture and the screen-recording questions answer fixed values.
 */
#include "audio/system_audio_commands.hpp"

#include "audio/devices/discovery.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"
#include "lib/managed_slots.hpp"

namespace velmaris::audio {

// Every start only logs a warning and returns an empty detector; its presence in the slot is what
// marks monitoring as active.
std::shared_ptr<SystemAudioDetector> SystemAudioDetector::start() {
    core::log::warn("app_lib::audio::system_detector", "System audio detection is only supported on macOS");
    return std::make_shared<SystemAudioDetector>();
}

namespace {

using framework::Invocation;
using shell::SystemAudioDetectorSlot;

core::Status start_system_audio_monitoring(Invocation& inv) {
    auto slot = VEL_TRY(inv.managed<SystemAudioDetectorSlot>("detectorState"));
    std::lock_guard lock(slot->lock);
    // Refusing here keeps a running detector from being replaced.
    if (slot->detector) return core::fail("System audio monitoring is already active");
    slot->detector = SystemAudioDetector::start();
    return core::ok();
}

core::Status stop_system_audio_monitoring(Invocation& inv) {
    auto slot = VEL_TRY(inv.managed<SystemAudioDetectorSlot>("detectorState"));
    std::lock_guard lock(slot->lock);
    if (!slot->detector) return core::fail("System audio monitoring is not active");
    slot->detector.reset();
    return core::ok();
}

core::Result<bool> get_system_audio_monitoring_status(Invocation& inv) {
    auto slot = VEL_TRY(inv.managed<SystemAudioDetectorSlot>("detectorState"));
    std::lock_guard lock(slot->lock);
    // Active means only that the slot holds a detector, not that any audio was seen.
    return slot->detector != nullptr;
}

// Permission is whether the output devices can be listed at all.
core::Result<bool> check_system_audio_permissions_command(Invocation&) {
    // Any failure of list_endpoints reads as no permission, and its error text is dropped.
    return static_cast<bool>(current_backend()->list_endpoints());
}

core::Result<std::vector<std::string>> list_system_audio_devices_command(Invocation&) {
    auto names = devices::list_output_devices(*current_backend());
    // The backend's reason is kept behind the prefix "Failed to list system audio devices: ".
    if (!names) return core::fail(names.error().prefixed("Failed to list system audio devices: "));
    return names;
}

core::Status start_system_audio_capture_command(Invocation&) {
    return core::fail(
        "Failed to start system audio capture: System audio capture not yet implemented for this platform");
}

core::Result<bool> check_screen_recording_permission_command(Invocation&) { return true; }

core::Status request_screen_recording_permission_command(Invocation&) { return core::ok(); }

}  // namespace

core::Status attach_system_audio_commands(framework::CommandRegistry& registry) {
    // VEL_TRY_STATUS returns at the first registration that fails, so the commands after it stay
    // unregistered.
    VEL_TRY_STATUS(registry.attach("start_system_audio_monitoring", start_system_audio_monitoring));
    VEL_TRY_STATUS(registry.attach("stop_system_audio_monitoring", stop_system_audio_monitoring));
    VEL_TRY_STATUS(registry.attach("get_system_audio_monitoring_status", get_system_audio_monitoring_status));
    VEL_TRY_STATUS(registry.attach("check_system_audio_permissions_command", check_system_audio_permissions_command));
    VEL_TRY_STATUS(registry.attach("list_system_audio_devices_command", list_system_audio_devices_command));
    VEL_TRY_STATUS(registry.attach("start_system_audio_capture_command", start_system_audio_capture_command));
    VEL_TRY_STATUS(
        registry.attach("check_screen_recording_permission_command", check_screen_recording_permission_command));
    VEL_TRY_STATUS(
        registry.attach("request_screen_recording_permission_command", request_screen_recording_permission_command));
    return core::ok();
}

}  // namespace velmaris::audio
