// One short-lived connection to the sound server for queries, run on a
// plain main loop on the calling thread, every wait bounded by a time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

struct pa_mainloop;
struct pa_context;

namespace velmaris::audio::pulse {

struct DeviceInfo {
    std::string name;         // the server's name
    std::string description;  // the friendly name
    std::string monitor_source;  // sinks only
    bool is_monitor = false;     // sources only
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
    bool unplugged = false;  // its active port reports "not available"
};

struct ServerDefaults {
    std::string sink;
    std::string source;
};

// "A backend-specific error has occurred: <reason>".
std::string backend_error(int pa_error);
// The text a failed stream reports (see pulse_backend.hpp).
std::string stream_error(int pa_error);

class Query {
public:
    static core::Result<Query> connect(std::chrono::milliseconds timeout);
    Query(Query&&) noexcept;
    Query& operator=(Query&&) = delete;
    ~Query();

    core::Result<std::vector<DeviceInfo>> sinks();
    core::Result<std::vector<DeviceInfo>> sources();
    core::Result<ServerDefaults> defaults();

private:
    template <class Start>
    core::Result<std::vector<DeviceInfo>> list(Start start);
    Query(pa_mainloop* loop, pa_context* context, std::chrono::milliseconds timeout);
    // Runs the loop until done() or the time-out; false on time-out or a dead connection.
    bool run_until(const std::function<bool()>& done);
    std::string failure() const;

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    std::chrono::milliseconds timeout_;
};

}  // namespace velmaris::audio::pulse
