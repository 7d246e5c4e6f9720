/*
 * Counts spawned detached threads under one mutex so that wait_idle can block until the count
 * reaches zero.
 */
#include "core/detached_threads.hpp"

#include <exception>
#include <thread>

#include "core/log.hpp"

namespace velmaris::core {

void DetachedThreads::spawn(std::move_only_function<void()> body) {
    {
        std::lock_guard lock(mutex_);
        // The count rises before the thread exists, so wait_idle cannot see zero in the gap before
        // the thread starts.
        ++count_;
    }
    // The thread captures `this`, so the object must outlive every thread it spawned.
    std::thread([this, body = std::move(body)]() mutable {
        try {
            body();
        } catch (const std::exception& e) {
            log::error("app_lib::runtime", "Detached thread failed: {}", e.what());
        }
        std::lock_guard lock(mutex_);
        // Waiters are woken only when the last running thread finishes.
        if (--count_ == 0) idle_.notify_all();
    }).detach();
}

bool DetachedThreads::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return count_ == 0; });
}

}  // namespace velmaris::core
