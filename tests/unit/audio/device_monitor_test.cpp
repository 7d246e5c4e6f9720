/*
 * Tests DeviceMonitor, which polls a device lister on its own thread and sends DeviceEvents into a
 * shared channel. ScriptedList stands in for the backend: its lister closure runs under a mutex
 * and takes one scripted list per poll, or the set list, or fails on demand. The tests cover start
 * rules, wired and Bluetooth disconnect and reconnect, failed listings, and the thread ending when
 * the monitor is destroyed. A last test checks the JSON form of each event type.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "audio/device_monitor.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using namespace std::chrono_literals;

// A device list the test changes between polls. A script gives one list per
// poll; once it is used up, the last list (or the one set) stays.
class ScriptedList {
public:
    void set(std::vector<std::string> names) {
        std::lock_guard lock(mutex_);
        names_ = std::move(names);
    }
    void script(std::vector<std::vector<std::string>> polls) {
        std::lock_guard lock(mutex_);
        script_ = std::move(polls);
    }
    void fail(bool failing) {
        std::lock_guard lock(mutex_);
        failing_ = failing;
    }
    DeviceLister lister() {
        // The closure captures this, so the ScriptedList must outlive any monitor using it. As a
        // fixture member it outlives the monitors created inside each test body.
        return [this]() -> core::Result<std::vector<AudioDevice>> {
            std::lock_guard lock(mutex_);
            // Copying each scripted entry into names_ is what makes the last scripted list stay
            // once the script runs out.
            if (!script_.empty()) {
                names_ = script_.front();
                script_.erase(script_.begin());
            }
            // The failure check comes after the script step, so the script still advances while
            // listings fail.
            if (failing_) return core::fail("A backend-specific error has occurred: Timeout");
            std::vector<AudioDevice> out;
            for (const auto& n : names_) out.push_back({n, AudioDeviceType::Input});
            return out;
        };
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<std::vector<std::string>> script_;
    bool failing_ = false;
};

class DeviceMonitorTest : public ::testing::Test {
protected:
    // Intervals of 20 ms and 50 ms. The logs below show the monitor switching to 20 ms while a
    // device is missing and back to 50 ms after.
    DeviceMonitorOptions options() { return {20ms, 50ms, list.lister()}; }
    std::optional<DeviceEvent> next(std::chrono::milliseconds timeout = 2s) { return events->receive_for(timeout); }

    ScriptedList list;
    // Shared so the monitor and the test hold the same channel, and the test can close it under a
    // running monitor.
    std::shared_ptr<core::Channel<DeviceEvent>> events = std::make_shared<core::Channel<DeviceEvent>>();
};

TEST_F(DeviceMonitorTest, StartRules) {
    DeviceMonitor monitor(events, options());
    // Starting with neither device fails. A second start on a running monitor succeeds but only
    // logs that it is already running.
    auto status = monitor.start(std::nullopt, std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "No devices to monitor");
    testing::LogCapture log;
    list.set({"Desk Mic"});
    ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, std::nullopt));
    ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, std::nullopt));
    EXPECT_TRUE(log.contains("🔍 Monitoring microphone: 'Desk Mic' (Bluetooth: false)"));
    EXPECT_TRUE(log.contains("Device monitor already running"));
}

TEST_F(DeviceMonitorTest, WiredDeviceGoesAndComesBack) {
    testing::LogCapture log(core::log::Level::Debug);
    // The microphone is replaced by another device within one poll (same count,
    // no list change), missing twice, then back.
    list.script({{"Desk Mic", "Speakers"}, {"Speakers", "USB Headset"}, {"Speakers", "USB Headset"},
                 {"Speakers", "USB Headset", "Desk Mic"}});
    DeviceMonitor monitor(events, options());
    ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, AudioDevice{"Speakers", AudioDeviceType::Output}));
    // The list-changed event follows the device count. The second poll swaps the microphone for
    // another device at the same count, so it sends nothing.
    EXPECT_EQ(next(), DeviceEvent::list_changed());  // first poll: 0 -> 2
    // Wired threshold 2: the first missing poll only logs, and the second sends the disconnection.
    EXPECT_EQ(next(), DeviceEvent::disconnected("Desk Mic", DeviceRole::Microphone));
    EXPECT_TRUE(log.contains("⚠️ Device 'Desk Mic' missing for 1 checks (threshold: 2)"));
    EXPECT_TRUE(log.contains("Adjusting monitor interval to 20ms"));
    EXPECT_TRUE(log.contains("❌ Device 'Desk Mic' (Microphone) disconnected!"));

    EXPECT_EQ(next(), DeviceEvent::list_changed());
    EXPECT_EQ(next(), DeviceEvent::reconnected("Desk Mic", DeviceRole::Microphone));
    // After the script ends the last list stays, so no further events come.
    EXPECT_FALSE(next(200ms));  // one disconnection, one reconnection
    EXPECT_TRUE(log.contains("Adjusting monitor interval to 50ms"));
}

TEST_F(DeviceMonitorTest, BluetoothBackBeforeItsThresholdStillReconnects) {
    // Missing for two polls, below the Bluetooth threshold of 3, back on the third.
    list.script({{"AirPods Pro"}, {}, {}, {"AirPods Pro"}});
    DeviceMonitor monitor(events, options());
    // An output device is reported in the System role.
    ASSERT_TRUE(monitor.start(std::nullopt, AudioDevice{"AirPods Pro", AudioDeviceType::Output}));
    EXPECT_EQ(next(), DeviceEvent::list_changed());
    EXPECT_EQ(next(), DeviceEvent::list_changed());  // 1 -> 0
    EXPECT_EQ(next(), DeviceEvent::list_changed());  // 0 -> 1
    // Two missing polls stay below the threshold of 3, so no disconnection was sent, yet its
    // return still yields a reconnection.
    EXPECT_EQ(next(), DeviceEvent::reconnected("AirPods Pro", DeviceRole::System));
    EXPECT_FALSE(next(150ms));
}

TEST_F(DeviceMonitorTest, FailedListingsChangeNothingAndDropEndsTheLoop) {
    testing::LogCapture log;
    list.set({"Desk Mic"});
    list.fail(true);
    {
        DeviceMonitor monitor(events, options());
        ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, std::nullopt));
        std::this_thread::sleep_for(100ms);
        // Failing listings produce no events at all.
        EXPECT_FALSE(events->try_receive());
    }
    // Leaving the scope destroyed the monitor, and its thread logged the stop.
    EXPECT_TRUE(log.contains("Failed to list audio devices: A backend-specific error has occurred: Timeout"));
    EXPECT_TRUE(log.contains("Device monitor received stop signal"));

    // A long wait is cut short by the drop.
    const auto begin = std::chrono::steady_clock::now();
    {
        // With 10 s intervals the thread is mid-wait, so destruction finishing under 2 s shows the
        // wait is interrupted.
        DeviceMonitor monitor(events, {10s, 10s, list.lister()});
        ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, std::nullopt));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

    // Events to a closed channel are dropped quietly.
    list.fail(false);
    events->close();
    // The monitor runs against the closed channel for a while; the test only needs this to finish
    // without error.
    DeviceMonitor monitor(events, options());
    ASSERT_TRUE(monitor.start(AudioDevice{"Desk Mic"}, std::nullopt));
    std::this_thread::sleep_for(60ms);
}

}  // namespace
}  // namespace velmaris::audio

namespace velmaris::audio {
namespace {

TEST(DeviceEvents, PageForm) {
    // Built directly, the default-output event's role is not in its JSON; only the new device name
    // is.
    DeviceEvent changed{DeviceEvent::Type::DefaultOutputChanged, {}, DeviceRole::Microphone, "HDMI"};
    const std::vector<std::pair<DeviceEvent, std::string>> rows = {
        {DeviceEvent::disconnected("Headset", DeviceRole::System),
         R"({"type":"DeviceDisconnected","device_name":"Headset","device_type":"SystemAudio"})"},
        {DeviceEvent::reconnected("Mic", DeviceRole::Microphone),
         R"({"type":"DeviceReconnected","device_name":"Mic","device_type":"Microphone"})"},
        {DeviceEvent::list_changed(), R"({"type":"DeviceListChanged"})"},
        {changed, R"({"type":"DefaultOutputChanged","new_device_name":"HDMI"})"},
    };
    for (const auto& [event, text] : rows) EXPECT_EQ(core::to_compact_text(device_event_json(event)), text);
}

}  // namespace
}  // namespace velmaris::audio
