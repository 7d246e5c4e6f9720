// One object of a fake desktop service on the test's session bus, served
// from a thread and bus connection of its own, so the code under test can
// call it synchronously from the main thread. The owner supplies the
// interface description and the method calls.
#pragma once

#include <atomic>
#include <string>
#include <thread>

typedef struct _GMainLoop GMainLoop;
typedef struct _GMainContext GMainContext;
typedef struct _GDBusInterfaceVTable GDBusInterfaceVTable;

namespace velmaris::testing {

class BusService {
public:
    // Returns once `bus_name` is owned; `vtable` and `user_data` outlive the service.
    BusService(std::string bus_name, std::string object_path, std::string introspection,
               const GDBusInterfaceVTable* vtable, void* user_data);
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

private:
    void run();

    std::string bus_name_;
    std::string object_path_;
    std::string introspection_;
    const GDBusInterfaceVTable* vtable_;
    void* user_data_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::atomic<bool> ready_{false};
};

}  // namespace velmaris::testing
