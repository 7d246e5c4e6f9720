// Pausing and resuming the running recording. A pause stops nothing: the
// recording state discards captured chunks while it is paused, so the
// pipeline, the live transcript and the saved audio get nothing of it.
#pragma once

#include "core/result.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

// "No recording is currently active", "Recording is already paused", "No recording manager found".
core::Status pause_recording(framework::App& app);
// "Recording is not paused", "No recording manager found".
core::Status resume_recording(framework::App& app);

}  // namespace velmaris::audio
