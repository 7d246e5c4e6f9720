/*
 * Classifies the default output device by case-insensitive substring matches on its name, and
 * reports it together with the default sample rate.
 */
#include "audio/playback_monitor.hpp"

#include "core/unicode.hpp"

namespace velmaris::audio {
namespace {

bool holds_any(std::string_view lower, std::initializer_list<std::string_view> patterns) {
    for (auto pattern : patterns)
        if (lower.find(pattern) != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool is_bluetooth_output(std::string_view name) {
    // Plain substring tests: a name containing "headset" counts here as well, and "bt " only
    // matches with its trailing blank.
    return holds_any(core::unicode::to_lower(name), {"bluetooth", "wireless", "bt ", "airpods", "wh-", "headset"});
}

std::string_view output_device_type(std::string_view name) {
    const std::string lower = core::unicode::to_lower(name);
    // Speaker is checked first, so a name holding both words is reported as Speaker.
    if (holds_any(lower, {"speaker"})) return "Speaker";
    if (holds_any(lower, {"headphone", "headset"})) return "Headphones";
    return "Unknown";
}

core::Result<AudioOutputInfo> get_active_audio_output(AudioBackend& backend) {
    auto endpoint = backend.default_endpoint(DataFlow::Render);
    if (!endpoint) return core::fail("Failed to get audio output info: No default output device found");
    AudioOutputInfo info;
    info.device_name = endpoint->name.value_or("Unknown");
    // When no config is returned, sample_rate keeps the value AudioOutputInfo starts with.
    if (auto config = backend.default_config(*endpoint)) info.sample_rate = config->sample_rate;
    // A nameless endpoint is never Bluetooth and its type stays Unknown, even though device_name
    // reads "Unknown".
    info.is_bluetooth = endpoint->name && is_bluetooth_output(info.device_name);
    info.device_type = endpoint->name ? std::string(output_device_type(info.device_name)) : "Unknown";
    return info;
}

}  // namespace velmaris::audio
