/*
 * Gives the two spellings of a device role: one for capture and reconnection, one for streams.
 */
#include "audio/devices/audio_device.hpp"

namespace velmaris::audio {

std::string_view capture_role_name(DeviceRole role) {
    return role == DeviceRole::Microphone ? "Microphone" : "SystemAudio";
}

std::string_view stream_role_name(DeviceRole role) {
    return role == DeviceRole::Microphone ? "Microphone" : "System";
}

}  // namespace velmaris::audio
