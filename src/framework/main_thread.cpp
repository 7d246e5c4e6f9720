/*
 * Registers a cancel callback for each blocked waiter under waits_mutex_; close_waits() empties
 * the registry and sets waits_closed_, so add_wait() refuses until open_waits().
 */
#include "framework/main_thread.hpp"

#include <vector>

namespace velmaris::framework {

void MainThread::close_waits() {
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(waits_mutex_);
        waits_closed_ = true;
        for (auto& [id, cancel] : waits_) cancels.push_back(std::move(cancel));
        waits_.clear();
    }
    // The cancels run after unlocking, so a waiter woken by its cancel can call remove_wait() at
    // once; its id is already gone and the erase does nothing.
    for (auto& cancel : cancels) cancel();
}

void MainThread::open_waits() {
    std::lock_guard lock(waits_mutex_);
    waits_closed_ = false;
}

std::optional<MainThread::WaitId> MainThread::add_wait(std::function<void()> cancel) {
    std::lock_guard lock(waits_mutex_);
    if (waits_closed_) return std::nullopt;
    // Ids start at 1 and only increase.
    const auto id = next_wait_++;
    waits_.emplace(id, std::move(cancel));
    return id;
}

void MainThread::remove_wait(WaitId id) {
    std::lock_guard lock(waits_mutex_);
    waits_.erase(id);
}

}  // namespace velmaris::framework
