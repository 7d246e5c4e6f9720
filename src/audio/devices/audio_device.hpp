// The device records the rest of the program sees: an endpoint by its
// friendly name and kind, and the role a device plays inside a recording.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/record.hpp"

namespace velmaris::audio {

enum class AudioDeviceType { Input, Output };

struct AudioDevice {
    std::string name;  // the friendly name exactly as the device layer reports it
    AudioDeviceType device_type = AudioDeviceType::Input;
    friend bool operator==(const AudioDevice&, const AudioDevice&) = default;
};

using SharedDevice = std::shared_ptr<const AudioDevice>;

// The role of a device inside a recording: the microphone, or the system
// audio recorded from an output. Different parts of the program write it
// differently, hence the two texts.
enum class DeviceRole { Microphone, System };

// "Microphone" / "SystemAudio": reconnection logs, device events.
std::string_view capture_role_name(DeviceRole role);
// "Microphone" / "System": stream creation and processing logs.
std::string_view stream_role_name(DeviceRole role);

}  // namespace velmaris::audio

template <>
struct velmaris::core::record::EnumNames<velmaris::audio::AudioDeviceType> {
    static constexpr std::string_view name = "AudioDeviceType";
    static constexpr std::array<std::pair<velmaris::audio::AudioDeviceType, std::string_view>, 2> values{{
        {velmaris::audio::AudioDeviceType::Input, "Input"},
        {velmaris::audio::AudioDeviceType::Output, "Output"},
    }};
};

template <>
struct velmaris::core::record::Describe<velmaris::audio::AudioDevice> {
    static constexpr std::string_view name = "AudioDevice";
    static auto fields() {
        using velmaris::audio::AudioDevice;
        return std::make_tuple(required("name", &AudioDevice::name),
                               required("device_type", &AudioDevice::device_type));
    }
};
