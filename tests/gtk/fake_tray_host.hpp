// A StatusNotifier watcher with a registered host on the session bus, as a
// desktop that shows tray icons has. It runs on its own thread and bus
// connection, so the code under test can ask it synchronously from the main
// thread. It records the items that register.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;
typedef struct _GMainContext GMainContext;

namespace velmaris::testing {

class FakeTrayHost {
public:
    FakeTrayHost();  // returns once the name is owned
    ~FakeTrayHost();

    // "<bus name>/<object path>" of each RegisterStatusNotifierItem call.
    std::vector<std::string> items() const;

private:
    void run();

    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> ready_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
    friend struct FakeTrayHostCalls;
};

}  // namespace velmaris::testing
