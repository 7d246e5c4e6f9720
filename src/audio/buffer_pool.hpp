// Reusable sample buffers, so audio can be handed from the device thread
// to the pipeline without a fresh allocation per chunk: take one, fill it
// within its capacity, give it back once consumed.
//
// Thread-safety: every member may be called from any thread; each holds the
// pool's lock only for a queue operation.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace velmaris::audio {

class AudioBufferPool {
public:
    // Buffers hold `buffer_capacity` samples; at most `max_pooled` are kept.
    AudioBufferPool(std::size_t buffer_capacity, std::size_t max_pooled);

    // An empty buffer with at least the capacity: a pooled one, else a new one.
    std::vector<float> acquire();
    // Kept for reuse (emptied) unless the pool is full.
    void give_back(std::vector<float> buffer);
    // Frees every pooled buffer and resets the counter.
    void release();

    std::size_t pooled() const;
    // Buffers made by the pool since creation or the last release.
    std::size_t created() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::vector<float>> buffers_;
    std::size_t capacity_;
    std::size_t max_pooled_;
    std::size_t created_ = 0;
};

}  // namespace velmaris::audio
