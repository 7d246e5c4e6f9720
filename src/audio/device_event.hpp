// What the device monitor tells the recording manager.
#pragma once

#include <string>

#include "audio/devices/audio_device.hpp"
#include "core/json.hpp"

namespace velmaris::audio {

struct DeviceEvent {
    enum class Type { DeviceDisconnected, DeviceReconnected, DeviceListChanged, DefaultOutputChanged };
    Type type = Type::DeviceListChanged;
    std::string device_name;        // disconnected / reconnected
    DeviceRole device_type = DeviceRole::Microphone;  // disconnected / reconnected
    std::string new_device_name;    // default output changed

    static DeviceEvent disconnected(std::string name, DeviceRole role) {
        return {Type::DeviceDisconnected, std::move(name), role, {}};
    }
    static DeviceEvent reconnected(std::string name, DeviceRole role) {
        return {Type::DeviceReconnected, std::move(name), role, {}};
    }
    static DeviceEvent list_changed() { return {Type::DeviceListChanged, {}, DeviceRole::Microphone, {}}; }
    friend bool operator==(const DeviceEvent&, const DeviceEvent&) = default;
};

// The page's form: an object tagged by "type", e.g.
// {"type":"DeviceDisconnected","device_name":"Headset","device_type":"SystemAudio"}.
core::Json device_event_json(const DeviceEvent& event);

}  // namespace velmaris::audio
