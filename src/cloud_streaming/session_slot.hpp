// The one slot of the running streaming session, and the queue of mixed
// audio kept while no session runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "cloud_streaming/session_channels.hpp"

namespace velmaris::cloud_streaming {

struct CloudStreamingSession {
    std::uint64_t id = 0;  // tells a pump its own session from a newer one
    std::string meeting_id;
    AudioSender audio_sender;
    std::optional<StopSender> stop_sender;
};

// Commands and the pump wait for the lock; the pipeline only tries it.
struct SessionSlot {
    std::mutex mutex;
    std::optional<CloudStreamingSession> session;
};
SessionSlot& session_slot();

// A fresh session id.
std::uint64_t next_session_id();

// Samples the queue holds at most, over all buffers (10 s at 48000 Hz); the
// newest buffer always stays, even when it alone is longer.
inline constexpr std::size_t kPreConnectionLimit = 480000;

// Appends a copy of the window unless the queue's lock is busy; drops the
// oldest buffers beyond the limit. Never waits.
void queue_pre_connection_audio(std::span<const float> window);
void clear_pre_connection_audio();
// Moves every queued buffer, oldest first, into the sender; the number taken.
std::size_t flush_pre_connection_audio(const AudioSender& sender);
// For checks: the buffers queued now.
std::deque<AudioBuffer> pre_connection_audio_snapshot();

}  // namespace velmaris::cloud_streaming
