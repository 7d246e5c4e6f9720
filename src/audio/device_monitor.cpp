/*
 * Polls the device list on a thread of its own and turns changes into DeviceEvents. start builds a
 * MonitoredDevice per given device and hands run copies of the channel, stop signal and options;
 * the destructor sets the signal and joins. Each pass waits, lists, reports a changed device
 * count, updates each device's missing count and picks the next interval.
 */
#include "audio/device_monitor.hpp"

#include <algorithm>

#include "audio/devices/discovery.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::device_monitor";

std::string interval_text(std::chrono::milliseconds interval) {
    // Whole seconds print as seconds: 2000 ms gives "2s", 1500 ms gives "1500ms".
    if (interval.count() % 1000 == 0) return std::to_string(interval.count() / 1000) + "s";
    return std::to_string(interval.count()) + "ms";
}

}  // namespace

DeviceMonitor::DeviceMonitor(std::shared_ptr<core::Channel<DeviceEvent>> events, DeviceMonitorOptions options)
    : events_(std::move(events)), options_(std::move(options)) {
    // An empty lister is replaced here, so run can call it without a check.
    if (!options_.lister) options_.lister = [] { return devices::list_audio_devices(); };
}

DeviceMonitor::~DeviceMonitor() {
    {
        // Setting the flag under the mutex means the loop either sees it in its predicate or is
        // already waiting and is woken by the notify.
        std::lock_guard lock(stop_->mutex);
        stop_->signalled = true;
    }
    stop_->cv.notify_all();
    if (task_.joinable()) task_.join();
}

core::Status DeviceMonitor::start(std::optional<AudioDevice> microphone, std::optional<AudioDevice> system) {
    // A second start while the thread exists only logs; the devices already watched stay
    // unchanged.
    if (task_.joinable()) {
        core::log::warn(kTarget, "Device monitor already running");
        return core::ok();
    }
    std::vector<MonitoredDevice> devices;
    if (microphone) {
        devices.push_back(MonitoredDevice::create(microphone->name, DeviceRole::Microphone));
        core::log::info(kTarget, "🔍 Monitoring microphone: '{}' (Bluetooth: {})", devices.back().name,
                        devices.back().is_bluetooth);
    }
    if (system) {
        devices.push_back(MonitoredDevice::create(system->name, DeviceRole::System));
        core::log::info(kTarget, "🔍 Monitoring system audio: '{}' (Bluetooth: {})", devices.back().name,
                        devices.back().is_bluetooth);
    }
    if (devices.empty()) return core::fail("No devices to monitor", core::ErrorKind::InvalidInput);
    // run is static and gets copies, so the thread never touches the monitor object itself.
    task_ = std::thread(&DeviceMonitor::run, std::move(devices), events_, stop_, options_);
    core::log::info(kTarget, "✅ Device monitor started");
    return core::ok();
}

void DeviceMonitor::run(std::vector<MonitoredDevice> devices, std::shared_ptr<core::Channel<DeviceEvent>> events,
                        std::shared_ptr<StopSignal> stop, DeviceMonitorOptions options) {
    // Starts at zero, so the first successful listing with any device reports a list change.
    std::size_t previous_count = 0;
    auto interval = options.missing_interval;
    while (true) {
        {
            std::unique_lock lock(stop->mutex);
            // A signal given while we were listing is kept and ends the wait at once.
            if (stop->cv.wait_for(lock, interval, [&] { return stop->signalled; })) {
                core::log::info(kTarget, "Device monitor received stop signal");
                return;
            }
        }
        auto listed = options.lister();
        if (!listed) {
            core::log::error(kTarget, "Failed to list audio devices: {}", listed.error().message);
            // A failed listing skips this pass, keeping counts and interval as they were.
            continue;
        }
        if (listed->size() != previous_count) {
            core::log::debug(kTarget, "Device list changed: {} -> {} devices", previous_count, listed->size());
            events->send(DeviceEvent::list_changed());
        }
        previous_count = listed->size();
        for (auto& device : devices) {
            // Presence is by exact name match.
            const bool present = std::any_of(listed->begin(), listed->end(),
                                             [&](const AudioDevice& d) { return d.name == device.name; });
            if (present) {
                // A reconnect is reported after any missed poll, even one that never reached the
                // threshold and so never sent a disconnect.
                if (device.missing_checks > 0) {
                    core::log::info(kTarget, "✅ Device '{}' reconnected after {} missing checks", device.name,
                                    device.missing_checks);
                    events->send(DeviceEvent::reconnected(device.name, device.role));
                    device.missing_checks = 0;
                }
                continue;
            }
            ++device.missing_checks;
            core::log::debug(kTarget, "⚠️ Device '{}' missing for {} checks (threshold: {})", device.name,
                             device.missing_checks, device.threshold());
            // Equality, not >=, sends the disconnect once: with threshold 2 the second missed poll
            // reports it and later misses only count up.
            if (device.missing_checks == device.threshold()) {
                core::log::warn(kTarget, "❌ Device '{}' ({}) disconnected!", device.name,
                                capture_role_name(device.role));
                events->send(DeviceEvent::disconnected(device.name, device.role));
            }
        }
        const bool any_missing = std::any_of(devices.begin(), devices.end(),
                                             [](const MonitoredDevice& d) { return d.missing_checks > 0; });
        // Any device still missing keeps the shorter interval; once all are back the loop returns
        // to the steady one.
        const auto next = any_missing ? options.missing_interval : options.steady_interval;
        if (next != interval) {
            core::log::debug(kTarget, "Adjusting monitor interval to {}", interval_text(next));
            interval = next;
        }
    }
}

}  // namespace velmaris::audio
