// A desktop notification server (org.freedesktop.Notifications) on the
// test's session bus. It runs on its own thread and bus connection and
// records the summary and body of every Notify call.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bus_service.hpp"

namespace velmaris::testing {

struct ReceivedNotification {
    std::string app_name;
    std::string summary;
    std::string body;
};

class FakeNotificationServer {
public:
    FakeNotificationServer();  // returns once the name is owned
    ~FakeNotificationServer();

    std::vector<ReceivedNotification> received() const;

private:
    mutable std::mutex mutex_;
    std::vector<ReceivedNotification> received_;
    std::unique_ptr<BusService> service_;  // last: it stops before the records go
    friend struct FakeNotificationServerCalls;
};

}  // namespace velmaris::testing
