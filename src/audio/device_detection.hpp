// Whether a capture device is wired or Bluetooth, from its name first and
// from the latency its buffer size implies second. Informational: messages
// show it; nothing else depends on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/devices/audio_device.hpp"

namespace velmaris::audio {

enum class DeviceConnectionType { Wired, Bluetooth, Unknown };

// "Wired", "Bluetooth", "Unknown".
std::string_view connection_type_name(DeviceConnectionType type);

DeviceConnectionType detect_device_type(std::string_view name, std::uint32_t buffer_size, std::uint32_t sample_rate);

// A device the device monitor watches.
struct MonitoredDevice {
    std::string name;
    std::uint32_t missing_checks = 0;
    DeviceRole role = DeviceRole::Microphone;
    bool is_bluetooth = false;  // the quick test: airpods, bluetooth or wireless in the name

    static MonitoredDevice create(std::string name, DeviceRole role);
    // Consecutive missing checks after which the device counts as gone.
    std::uint32_t threshold() const { return is_bluetooth ? 3 : 2; }
};

}  // namespace velmaris::audio
