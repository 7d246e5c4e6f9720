// Threads that run on their own until their work ends (nobody joins them),
// counted so that a test can wait until every one of a kind has finished.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace velmaris::core {

class DetachedThreads {
public:
    // Runs `body` on a new detached thread, counted until it returns. An
    // exception that escapes `body` is logged (target "app_lib::runtime").
    void spawn(std::move_only_function<void()> body);
    // True once none is running; false when the time-out passed first.
    bool wait_idle(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    int count_ = 0;
};

}  // namespace velmaris::core
