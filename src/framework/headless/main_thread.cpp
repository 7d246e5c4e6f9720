/*
 * A mutex-guarded task queue with a condition variable: post appends and wakes a waiter, and pump,
 * run_one and pump_until take tasks one at a time and run each after unlocking, so a task may post
 * more.
 */
#include "framework/headless/main_thread.hpp"

namespace velmaris::framework::headless {

// The constructing thread owns the queue until bind_to_current_thread moves it.
HeadlessMainThread::HeadlessMainThread() : owner_(std::this_thread::get_id()) {}

void HeadlessMainThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

bool HeadlessMainThread::is_current() const {
    std::lock_guard lock(mutex_);
    return owner_ == std::this_thread::get_id();
}

void HeadlessMainThread::bind_to_current_thread() {
    std::lock_guard lock(mutex_);
    owner_ = std::this_thread::get_id();
}

// Caller holds mutex_ and has checked that tasks_ is not empty.
std::function<void()> HeadlessMainThread::take_locked() {
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    return task;
}

std::size_t HeadlessMainThread::pump() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = take_locked();
        }
        if (task) task();
        // Empty tasks are skipped but still counted.
        ++ran;
    }
}

bool HeadlessMainThread::run_one(std::chrono::milliseconds timeout) {
    std::function<void()> task;
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wake-ups; a timeout with an empty queue returns
        // false.
        if (!posted_.wait_for(lock, timeout, [&] { return !tasks_.empty(); })) return false;
        task = take_locked();
    }
    if (task) task();
    return true;
}

bool HeadlessMainThread::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        // done is checked before the deadline, so a zero timeout still pumps once and checks once.
        if (done()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Short waits: `done` may turn true through another thread without a post.
        run_one(std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                         std::chrono::milliseconds(10)));
    }
}

std::size_t HeadlessMainThread::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace velmaris::framework::headless
