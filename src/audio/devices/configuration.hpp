// Finding the endpoint of a named device and the configuration to open it
// with. Outputs prefer a float stereo range at its highest rate; inputs
// take their default configuration first.
#pragma once

#include "audio/devices/audio_device.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "core/result.hpp"

namespace velmaris::audio::devices {

struct EndpointConfig {
    Endpoint endpoint;
    DeviceStreamConfig config;
};

core::Result<EndpointConfig> find_device_config(AudioBackend& backend, const AudioDevice& device);

// First float stereo range, else first float range, else the first range.
const SupportedConfigRange* preferred_range(const std::vector<SupportedConfigRange>& ranges);

}  // namespace velmaris::audio::devices
