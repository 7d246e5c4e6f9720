/*
 * Table-driven checks of detect_device_type with a buffer of 512 frames. Each row gives a name and
 * sample rate, the expected connection type, and a fragment of the debug log that explains the
 * decision. Name patterns decide first. When none match, the buffer latency 512 / rate decides. A
 * second test checks the quick Bluetooth flag and missing-check threshold that
 * MonitoredDevice::create sets from a name alone.
 */
#include <gtest/gtest.h>

#include "audio/device_detection.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

TEST(DeviceDetection, NamesAndRates) {
    using enum DeviceConnectionType;
    struct Row {
        std::string name;
        std::uint32_t rate;
        DeviceConnectionType type;
        std::string logged;
    };
    // Name matches beat latency: "CABLE Output" and "Monitor of Built-in Audio" at 8000 Hz stay
    // Wired despite a 64 ms latency. "Subt Speaker" matches 'bt ' as a plain substring. For "Desk
    // Mic" the latency decides: 512/8000 = 64 ms gives Bluetooth, 512/44100 = 11.61 ms gives
    // Wired, and 50 ms and 20 ms are ambiguous. 512/16000 = 32 ms and rate 0 fall to "Could not
    // determine".
    const std::vector<Row> rows = {
        {"Bluetooth Audio Renderer", 48000, Bluetooth, "Bluetooth Audio prefix detected"},
        {"Speakers (Bluetooth Audio)", 48000, Bluetooth, "Tier 2 Bluetooth pattern matched: 'Speakers (Bluetooth Audio)' (pattern: 'bluetooth')"},
        {"Headset (Bluetooth Hands-Free)", 48000, Bluetooth, "Bluetooth Hands-Free detected"},
        {"Headset (Jabra USB Audio)", 48000, Wired, "USB Audio detected"},
        {"Realtek High Definition Audio", 8000, Wired, "Built-in audio detected"},
        {"AirPods Pro", 48000, Bluetooth, "(pattern: 'airpods')"},
        {"Virtual Bluetooth Headset", 48000, Bluetooth, "Tier 2"},
        {"CABLE Output (VB-Audio Virtual Cable)", 8000, Wired, "(pattern: 'vb-audio') - treating as Wired"},
        {"BT Speaker", 48000, Bluetooth, "(pattern: 'bt ') - lower confidence"},
        {"Subt Speaker", 48000, Bluetooth, "(pattern: 'bt ')"},
        {"Monitor of Built-in Audio", 8000, Wired, "(pattern: 'monitor')"},
        {"Desk Mic", 8000, Bluetooth, "High buffer latency detected: 64.00ms (buffer_size=512, sample_rate=8000)"},
        {"Desk Mic", 16000, Unknown, "Could not determine device type for 'Desk Mic'"},
        {"Desk Mic", 44100, Wired, "Low buffer latency: 11.61ms"},
        {"Desk Mic", 10240, Unknown, "Ambiguous buffer latency: 50.00ms"},
        {"Desk Mic", 25600, Unknown, "Ambiguous buffer latency: 20.00ms"},
        {"Desk Mic", 0, Unknown, "Could not determine"},
    };
    for (const auto& row : rows) {
        // Built inside the loop at Debug level, so each row is checked only against the messages
        // its own call logged.
        testing::LogCapture log(core::log::Level::Debug);
        EXPECT_EQ(detect_device_type(row.name, 512, row.rate), row.type) << row.name << " @ " << row.rate;
        EXPECT_TRUE(log.contains(row.logged)) << row.name << " @ " << row.rate;
    }
    // A buffer size of 0 gives Unknown even at a rate that makes 512 frames Bluetooth.
    EXPECT_EQ(detect_device_type("Desk Mic", 0, 8000), Unknown);
}

TEST(DeviceDetection, MonitorsQuickBluetoothTest) {
    struct Row {
        std::string name;
        bool bluetooth;
        std::uint32_t threshold;
    };
    // The quick test matches case-insensitively ("AIRPODS") and treats "Wireless" as Bluetooth,
    // but not "Galaxy Buds2 Pro". The threshold is 3 for Bluetooth devices and 2 otherwise, and
    // the missing count starts at zero.
    for (const auto& row : std::vector<Row>{{"Galaxy Buds2 Pro", false, 2},
                                            {"AIRPODS", true, 3},
                                            {"Wireless Headset", true, 3},
                                            {"USB Mic", false, 2}}) {
        auto device = MonitoredDevice::create(row.name, DeviceRole::Microphone);
        EXPECT_EQ(device.is_bluetooth, row.bluetooth) << row.name;
        EXPECT_EQ(device.threshold(), row.threshold) << row.name;
        EXPECT_EQ(device.missing_checks, 0u);
    }
}

}  // namespace
}  // namespace velmaris::audio
