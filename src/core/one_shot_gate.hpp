// A flag that goes from closed to open once and stays open, waking every
// thread that waits for it. A wait that starts after the gate opened returns
// at once.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmaris::core {

class OneShotGate {
public:
    // Opens the gate and wakes all waiters. True only for the call that opened it.
    bool open();
    bool is_open() const { return open_.load(std::memory_order_acquire); }

    void wait() const;
    // False when the time-out passed with the gate still closed.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    std::atomic<bool> open_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
};

}  // namespace velmaris::core
