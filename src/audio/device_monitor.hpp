// Watches the devices a recording captures from: polls the device list,
// reports a captured device gone (after 2 missing polls, 3 for Bluetooth),
// back again, and changes in the number of devices. Polls every 5 s while
// everything is there and every 2 s while a device is missing.
//
// Thread-safety: start and destruction from the owner's thread; the poll
// loop runs on a thread of its own and shares only the event channel and
// the stop signal. Destruction signals the stop and waits for the loop,
// which ends at its next wait (at most one device listing later).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio/device_detection.hpp"
#include "audio/device_event.hpp"
#include "audio/devices/audio_device.hpp"
#include "core/channel.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

using DeviceLister = std::function<core::Result<std::vector<AudioDevice>>()>;

struct DeviceMonitorOptions {
    std::chrono::milliseconds missing_interval{2000};  // also the first poll
    std::chrono::milliseconds steady_interval{5000};
    DeviceLister lister;  // none: devices::list_audio_devices on the process-wide backend
};

class DeviceMonitor {
public:
    // Events go to `events`; once it is closed they are dropped.
    explicit DeviceMonitor(std::shared_ptr<core::Channel<DeviceEvent>> events, DeviceMonitorOptions options = {});
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Fails with "No devices to monitor" when neither device is given.
    core::Status start(std::optional<AudioDevice> microphone, std::optional<AudioDevice> system);
    bool running() const { return task_.joinable(); }

private:
    struct StopSignal {
        std::mutex mutex;
        std::condition_variable cv;
        bool signalled = false;
    };
    static void run(std::vector<MonitoredDevice> devices, std::shared_ptr<core::Channel<DeviceEvent>> events,
                    std::shared_ptr<StopSignal> stop, DeviceMonitorOptions options);

    std::shared_ptr<core::Channel<DeviceEvent>> events_;
    DeviceMonitorOptions options_;
    std::shared_ptr<StopSignal> stop_ = std::make_shared<StopSignal>();
    std::thread task_;
};

}  // namespace velmaris::audio
