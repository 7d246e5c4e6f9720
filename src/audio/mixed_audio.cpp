/*
 * Hands one mixed window to live transcription with a try-lock on the shared session slot. It uses
 * the session's sender when one is installed; otherwise it releases the lock and queues the window
 * for the pre-connection queue.
 */
#include "audio/mixed_audio.hpp"

#include <mutex>

#include "cloud_streaming/session_slot.hpp"

namespace velmaris::audio::pipeline {

void push_mixed_audio(std::span<const float> window) {
    if (window.empty()) return;
    auto& slot = cloud_streaming::session_slot();
    std::unique_lock lock(slot.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    if (slot.session) {
        slot.session->audio_sender.send(cloud_streaming::AudioBuffer(window.begin(), window.end()));
        return;
    }
    lock.unlock();
    cloud_streaming::queue_pre_connection_audio(window);
}

}  // namespace velmaris::audio::pipeline
