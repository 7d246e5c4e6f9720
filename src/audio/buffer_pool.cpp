/*
 * Implements the buffer pool as a mutex-guarded queue of emptied vectors, with new buffers
 * allocated outside the lock.
 */
#include "audio/buffer_pool.hpp"

namespace velmaris::audio {

AudioBufferPool::AudioBufferPool(std::size_t buffer_capacity, std::size_t max_pooled)
    : capacity_(buffer_capacity), max_pooled_(max_pooled) {}

std::vector<float> AudioBufferPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!buffers_.empty()) {
            auto buffer = std::move(buffers_.front());
            buffers_.pop_front();
            return buffer;
        }
        // Counts each buffer handed out new. The reserve itself happens after the lock is
        // released.
        ++created_;
    }
    std::vector<float> buffer;
    buffer.reserve(capacity_);
    return buffer;
}

void AudioBufferPool::give_back(std::vector<float> buffer) {
    // A buffer with less than the pool's capacity is dropped rather than pooled, so every pooled
    // buffer has the capacity that acquire promises.
    if (buffer.capacity() < capacity_) return;
    buffer.clear();
    std::lock_guard lock(mutex_);
    if (buffers_.size() < max_pooled_) buffers_.push_back(std::move(buffer));
}

void AudioBufferPool::release() {
    std::deque<std::vector<float>> freed;
    {
        std::lock_guard lock(mutex_);
        // The swap moves the buffers into a local deque, so their memory is freed after the lock
        // is released.
        freed.swap(buffers_);
        created_ = 0;
    }
}

std::size_t AudioBufferPool::pooled() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

std::size_t AudioBufferPool::created() const {
    std::lock_guard lock(mutex_);
    return created_;
}

}  // namespace velmaris::audio
