/*
 * Brings a capture stream back during a live recording. reconnect_device looks the lost device up
 * by exact name in a fresh device list and restarts the microphone or system stream on it.
 * handle_default_output_change moves system capture to a newly named output without looking that
 * name up. Both read the recording's state first and do nothing when it is not recording. Only the
 * second reports the new device pair to the caller's callback, and only after the restart has
 * succeeded.
 */
#include "audio/device_reconnection.hpp"

#include <algorithm>

#include "audio/devices/discovery.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_manager";

}  // namespace

core::Result<bool> reconnect_device(AudioBackend& backend, AudioStreamManager& streams, CaptureTarget& state,
                                    const std::string& device_name, DeviceRole role) {
    core::log::info(kTarget, "🔄 Attempting to reconnect device: {} ({})", device_name, capture_role_name(role));
    // A fatal error counts as over even while the recording flag is still set; the answer is
    // false, not an error, so callers read it as "not acted".
    if (!state.is_recording() || state.has_fatal_error()) {
        core::log::warn(kTarget, "❌ Refusing device reconnect for '{}' — recording session is no longer active",
                        device_name);
        return false;
    }
    // A failed listing returns its error rather than false.
    auto listed = VEL_TRY(devices::list_audio_devices(backend));
    auto it = std::find_if(listed.begin(), listed.end(), [&](const AudioDevice& d) { return d.name == device_name; });
    if (it == listed.end()) {
        core::log::warn(kTarget, "❌ Device '{}' not yet available", device_name);
        return false;
    }
    core::log::info(kTarget, "✅ Device '{}' found, recreating stream...", device_name);
    if (role == DeviceRole::Microphone) {
        VEL_TRY_STATUS(streams.restart_microphone_stream(*it));
        // Refreshing the last-audio time after a microphone restart keeps the stall check from
        // seeing the old gap at its next tick and restarting once more.
        state.update_last_audio_time();
        core::log::info(kTarget, "✅ Microphone reconnected successfully");
    } else {
        VEL_TRY_STATUS(streams.restart_system_stream(*it));
        core::log::info(kTarget, "✅ System audio reconnected successfully");
    }
    return true;
}

core::Status handle_default_output_change(AudioStreamManager& streams, CaptureTarget& state,
                                          const std::string& new_device_name, const DeviceInfoUpdate& update_device_info) {
    core::log::info(kTarget, "🔊 Default output changed to '{}' — recreating system audio stream", new_device_name);
    if (!state.is_recording()) {
        core::log::info(kTarget, "Not recording, ignoring default output change");
        return core::ok();
    }
    if (auto current = state.device(DeviceRole::System); current && current->name == new_device_name) {
        core::log::info(kTarget, "Default output unchanged from current system device, skipping");
        return core::ok();
    }
    // The device is built from the name alone, typed Output; it is not checked against the device
    // list.
    VEL_TRY_STATUS(streams.restart_system_stream(AudioDevice{new_device_name, AudioDeviceType::Output}));
    if (update_device_info) {
        std::optional<std::string> microphone;
        if (auto mic = state.device(DeviceRole::Microphone)) microphone = mic->name;
        // A recording without a microphone reports nullopt for it.
        update_device_info(microphone, new_device_name);
    }
    core::log::info(kTarget, "✅ System audio stream recreated for device: '{}'", new_device_name);
    return core::ok();
}

}  // namespace velmaris::audio
