// The test host's web server on 127.0.0.1: the built page (unknown paths
// answer index.html, with the program's content security policy), the
// bridge over a WebSocket at /bridge?token=…&label=…, the script
// /__velmaris/bridge-config.js that tells the page where that is, and
// POST /__velmaris/emit?token=… that makes the core send an event, and
// GET /__velmaris/asset?token=…&path=<encoded path>: a file of the asset
// scope with byte ranges, as the window's asset scheme serves it.
//
// Only loopback, only our own page's origin on the WebSocket, and every
// bridge connection must carry the token. Thread-safety: set_bridge() and
// deliver() may be called from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/result.hpp"
#include "framework/bridge.hpp"
#include "framework/event_bus.hpp"

namespace velmaris::test_host {

class WebServer {
public:
    WebServer(std::filesystem::path page_folder, std::string token);
    ~WebServer();

    // Binds a free port and starts serving on a thread of its own.
    core::Status start();
    std::uint16_t port() const;
    std::string base_url() const;

    // Page calls wait (answered "not ready") until the bridge is here.
    void set_bridge(std::shared_ptr<framework::Bridge> bridge);
    // Sends an event to the connections of its target window (all of them
    // when it has none).
    void deliver(const framework::Event& event);

    void stop();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace velmaris::test_host
