/*
 * Holds the process-wide streaming state, each piece a function-local static created on first use.
 * That state is the single session slot, a counter of session ids, and a bounded queue of mixed
 * audio. The pipeline fills the queue while no session runs, and a new session's sender takes it
 * through flush.
 */
#include "cloud_streaming/session_slot.hpp"

#include <atomic>

namespace velmaris::cloud_streaming {
namespace {
struct PreConnectionAudio {
    std::mutex mutex;
    std::deque<AudioBuffer> buffers;
    std::size_t samples = 0;
};
PreConnectionAudio& pre_connection_audio() {
    static PreConnectionAudio queue;
    return queue;
}
}  // namespace

SessionSlot& session_slot() {
    static SessionSlot slot;
    return slot;
}

std::uint64_t next_session_id() {
    static std::atomic<std::uint64_t> counter{0};
    // Pre-increment makes the first id 1, so an id of 0 never names a session.
    return ++counter;
}

void queue_pre_connection_audio(std::span<const float> window) {
    auto& queue = pre_connection_audio();
    // try_to_lock keeps the audio pipeline from ever waiting. A window that arrives while the
    // queue is flushed, cleared or copied is dropped.
    std::unique_lock lock(queue.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    queue.buffers.emplace_back(window.begin(), window.end());
    queue.samples += window.size();
    // For example, with buffers of 200000 samples, a third one makes 600000, over the 480000
    // limit, so the oldest goes and 400000 remain.
    while (queue.samples > kPreConnectionLimit && queue.buffers.size() > 1) {
        queue.samples -= queue.buffers.front().size();
        queue.buffers.pop_front();
    }
}

void clear_pre_connection_audio() {
    auto& queue = pre_connection_audio();
    std::lock_guard lock(queue.mutex);
    queue.buffers.clear();
    queue.samples = 0;
}

std::size_t flush_pre_connection_audio(const AudioSender& sender) {
    auto& queue = pre_connection_audio();
    std::lock_guard lock(queue.mutex);
    const std::size_t taken = queue.buffers.size();
    while (!queue.buffers.empty()) {
        // Each buffer leaves the queue whether or not the channel accepts it; send's result is not
        // checked.
        sender.send(std::move(queue.buffers.front()));
        queue.buffers.pop_front();
    }
    queue.samples = 0;
    return taken;
}

std::deque<AudioBuffer> pre_connection_audio_snapshot() {
    auto& queue = pre_connection_audio();
    std::lock_guard lock(queue.mutex);
    return queue.buffers;
}

}  // namespace velmaris::cloud_streaming
