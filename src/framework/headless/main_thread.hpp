// The headless main thread: a queue of tasks that the headless run loop
// pumps, or a test pumps itself. The thread that builds it counts as the
// main thread until run() or bind_to_current_thread() names another.
//
// Thread-safety: post() and pending() may be called from any thread; the
// pumping members only on the main thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/main_thread.hpp"

namespace velmaris::framework::headless {

class HeadlessMainThread final : public MainThread {
public:
    HeadlessMainThread();

    void post(std::function<void()> task) override;
    bool is_current() const override;

    void bind_to_current_thread();

    // Runs the queued tasks, including those they queue, until none is left;
    // returns how many ran.
    std::size_t pump();
    // Waits up to `timeout` for one task and runs it; false when none came.
    bool run_one(std::chrono::milliseconds timeout);
    // Runs tasks as they come until `done` holds; false when the time-out passed first.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    std::size_t pending() const;

private:
    std::function<void()> take_locked();

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    std::thread::id owner_;
};

}  // namespace velmaris::framework::headless
