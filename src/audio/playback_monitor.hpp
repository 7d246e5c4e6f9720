// What the computer plays through right now: the default output device's
// name, its sample rate and, from name patterns alone, whether it is a
// Bluetooth device and whether it is a speaker or headphones.
#pragma once

#include <string>
#include <string_view>

#include "audio/devices/platform/audio_backend.hpp"
#include "core/result.hpp"
#include "records/command_results.hpp"

namespace velmaris::audio {

using records::AudioOutputInfo;

// "Speaker" (tested first), "Headphones" or "Unknown".
std::string_view output_device_type(std::string_view name);
bool is_bluetooth_output(std::string_view name);

// "Failed to get audio output info: No default output device found" without one.
core::Result<AudioOutputInfo> get_active_audio_output(AudioBackend& backend);

}  // namespace velmaris::audio
