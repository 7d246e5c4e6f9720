// Which endpoints the computer has, the default devices, and the device
// names handed to a recording start ("Headset (input)"). Nothing is kept
// between calls: each call asks the device layer afresh.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "audio/devices/audio_device.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "core/result.hpp"

namespace velmaris::audio::devices {

// Outputs first, then inputs; falls back to the default endpoints when the
// layer lists nothing. Never fails: failures become warnings.
std::vector<AudioDevice> enumerate_devices(AudioBackend& backend);

// What the device picker and the device monitor see.
core::Result<std::vector<AudioDevice>> list_audio_devices(AudioBackend& backend);
core::Result<std::vector<AudioDevice>> list_audio_devices();

core::Result<AudioDevice> get_default_input_device(AudioBackend& backend);
core::Result<AudioDevice> get_default_output_device(AudioBackend& backend);
core::Result<AudioDevice> get_default_input_device();
core::Result<AudioDevice> get_default_output_device();

// "Name (input)" / "Name (output)" into a device.
core::Result<AudioDevice> parse_device_name(std::string_view text);

// "Bluetooth" or "Wired", from the name alone.
std::string_view is_bluetooth_device_name(std::string_view name);

// The friendly names of the output endpoints, in the layer's order.
core::Result<std::vector<std::string>> list_output_devices(AudioBackend& backend);

}  // namespace velmaris::audio::devices
