/*
 * Waiters first check the atomic flag without locking and block on the condition variable only
 * while it is still false.
 */
#include "core/one_shot_gate.hpp"

namespace velmaris::core {

bool OneShotGate::open() {
    {
        std::lock_guard lock(mutex_);
        if (open_.load(std::memory_order_relaxed)) return false;
        // Storing under the mutex stops a waiter from checking the predicate and then sleeping in
        // between, which would lose this notification.
        open_.store(true, std::memory_order_release);
    }
    opened_.notify_all();
    return true;
}

void OneShotGate::wait() const {
    if (is_open()) return;
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return is_open(); });
}

bool OneShotGate::wait_for(std::chrono::milliseconds timeout) const {
    if (is_open()) return true;
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, timeout, [this] { return is_open(); });
}

}  // namespace velmaris::core
