// A tiny HTTP server on 127.0.0.1 for the page's fetches: every request is
// answered 200 "ok" with a permissive CORS header. Stops when destroyed.
#pragma once

#include <atomic>
#include <thread>

namespace velmaris::testing {

class LoopbackHttp {
public:
    LoopbackHttp();
    ~LoopbackHttp();
    int port() const { return port_; }
    int requests() const { return requests_.load(); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velmaris::testing
