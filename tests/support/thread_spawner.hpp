// A spawn function for dispatcher tests: each task gets its own thread, all
// joined when the spawner goes away.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmaris::testing {

class ThreadSpawner {
public:
    ~ThreadSpawner() { join(); }
    std::function<void(std::function<void()>)> spawn() {
        return [this](std::function<void()> task) {
            std::lock_guard lock(mutex_);
            threads_.emplace_back(std::move(task));
        };
    }
    void join() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace velmaris::testing
