// Bringing a capture stream back during a recording: after its device was
// lost and is listed again, or onto a new default output. The recording
// manager calls these while it holds its own lock, on a blocking thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "audio/capture_target.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "audio/stream.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

// True when the stream was recreated; false when the recording is no longer
// live or no listed device has exactly this name.
core::Result<bool> reconnect_device(AudioBackend& backend, AudioStreamManager& streams, CaptureTarget& state,
                                    const std::string& device_name, DeviceRole role);

// Told the device names now captured (microphone, system audio), for the
// meeting's metadata.
using DeviceInfoUpdate = std::function<void(std::optional<std::string> microphone, std::optional<std::string> system)>;

core::Status handle_default_output_change(AudioStreamManager& streams, CaptureTarget& state,
                                          const std::string& new_device_name, const DeviceInfoUpdate& update_device_info);

}  // namespace velmaris::audio
