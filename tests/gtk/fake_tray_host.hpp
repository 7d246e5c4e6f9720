// A StatusNotifier watcher with a registered host on the session bus, as a
// desktop that shows tray icons has. It runs on its own thread and bus
// connection, so the code under test can ask it synchronously from the main
// thread. It records the items that register.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace velmaris::testing {

class FakeTrayHost {
public:
    FakeTrayHost();  // returns once the name is owned
    ~FakeTrayHost();

    // "<bus name>/<object path>" of each RegisterStatusNotifierItem call.
    std::vector<std::string> items() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> items_;
    std::unique_ptr<BusService> service_;  // last: it stops before the records go
    friend struct FakeTrayHostCalls;
};

}  // namespace velmaris::testing
