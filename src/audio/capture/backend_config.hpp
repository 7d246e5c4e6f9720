// The selected system-audio capture backend: one process-wide setting. This
// edition has a single value; streams are opened through the device layer
// whatever it says, and it only appears in log lines and backend commands.
#pragma once

#include <string_view>

namespace velmaris::audio::backend_config {

enum class AudioCaptureBackend { ScreenCaptureKit };

// "screencapturekit".
std::string_view backend_id(AudioCaptureBackend backend);

// Read under the setting's read lock.
AudioCaptureBackend get_current_backend();
void set_current_backend(AudioCaptureBackend backend);

}  // namespace velmaris::audio::backend_config
