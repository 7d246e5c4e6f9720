// An unbounded multi-producer, multi-consumer queue for handing values from
// one thread to another. Sending never blocks (the queue grows); receiving
// blocks until a value arrives, the channel is closed or a time-out passes.
// After close() nothing more is accepted, but values already queued are
// still delivered, so a consumer drains the channel before it sees the end.
//
// Thread-safety: every member may be called from any thread. Not for the
// audio device callback: send allocates and takes a lock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace velmaris::core {

template <class T>
class Channel {
public:
    // False (and the value is dropped) when the channel is closed.
    bool send(T value) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return false;
            queue_.push_back(std::move(value));
        }
        arrived_.notify_one();
        return true;
    }

    // The next value; nullopt once the channel is closed and drained.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        return pop_locked();
    }

    // The next value; nullopt when the time-out passed with nothing queued or
    // the channel is closed and drained (is_closed() tells which).
    std::optional<T> receive_for(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
        return pop_locked();
    }

    std::optional<T> try_receive() {
        std::lock_guard lock(mutex_);
        return pop_locked();
    }

    // Refuses further sends and wakes every receiver.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        arrived_.notify_all();
    }

    bool is_closed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }

private:
    std::optional<T> pop_locked() {
        if (queue_.empty()) return std::nullopt;
        std::optional<T> value(std::move(queue_.front()));
        queue_.pop_front();
        return value;
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> queue_;
    bool closed_ = false;
};

}  // namespace velmaris::core
