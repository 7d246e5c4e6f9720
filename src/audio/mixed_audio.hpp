// Where the pipeline's mixed windows go: to the running streaming session,
// or, while none is installed, to the pre-connection queue that the next
// session takes over. Never waits for a lock: a window that meets a busy
// lock is dropped, so the real-time path never waits for the network side.
#pragma once

#include <span>

namespace velmaris::audio::pipeline {

void push_mixed_audio(std::span<const float> window);

}  // namespace velmaris::audio::pipeline
