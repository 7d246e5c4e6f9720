/*
 * Lists the audio devices the backend can report and answers small device questions.
 * enumerate_devices collects named output and input endpoints. If nothing comes back it retries in
 * the opposite order, then falls back to the default endpoints. list_audio_devices adds any other
 * named endpoint. The remaining functions fetch default devices, parse a name carrying an
 * "(input)" or "(output)" suffix into a typed device, label a name Bluetooth or Wired by keywords,
 * and list output names.
 */
#include "audio/devices/discovery.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio::devices {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::devices::discovery";


AudioDeviceType type_of(DataFlow flow) {
    return flow == DataFlow::Render ? AudioDeviceType::Output : AudioDeviceType::Input;
}

// Appends the readable endpoints of one flow; false when the listing failed.
bool append_flow(AudioBackend& backend, DataFlow flow, std::vector<AudioDevice>& out) {
    // Each call lists all endpoints and keeps one flow, so a full enumeration lists them at least
    // twice.
    auto endpoints = backend.list_endpoints();
    if (!endpoints) return false;
    for (const auto& endpoint : *endpoints) {
        // Nameless endpoints are dropped.
        if (endpoint.flow != flow || !endpoint.name) continue;
        out.push_back({*endpoint.name, type_of(flow)});
    }
    return true;
}

std::string_view strip_all_suffixes(std::string_view text, std::string_view suffix) {
    while (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

core::Result<AudioDevice> default_device(AudioBackend& backend, DataFlow flow) {
    auto endpoint = backend.default_endpoint(flow);
    if (!endpoint) {
        // A missing default is NotFound and says which direction; an unreadable name is a plain
        // failure.
        return core::fail(flow == DataFlow::Capture ? "No default input device found"
                                                    : "No default output device found",
                          core::ErrorKind::NotFound);
    }
    if (!endpoint->name) return core::fail("The device name could not be read");
    return AudioDevice{*endpoint->name, type_of(flow)};
}

}  // namespace

std::vector<AudioDevice> enumerate_devices(AudioBackend& backend) {
    core::log::debug(kTarget, "Using {} host for audio device enumeration", backend.name());
    std::vector<AudioDevice> devices;
    // Listing failures are only logged; the result can still be empty.
    if (!append_flow(backend, DataFlow::Render, devices)) {
        core::log::warn(kTarget, "Failed to enumerate output devices");
    }
    if (!append_flow(backend, DataFlow::Capture, devices)) {
        core::log::warn(kTarget, "Failed to enumerate input devices");
    }
    if (devices.empty()) {
        // One server serves both "hosts": this is a second attempt, inputs first.
        core::log::debug(kTarget, "Device enumeration failed or returned no devices, falling back to default host");
        if (!append_flow(backend, DataFlow::Capture, devices)) {
            core::log::warn(kTarget, "Failed to enumerate input devices from default host");
        }
        if (!append_flow(backend, DataFlow::Render, devices)) {
            core::log::warn(kTarget, "Failed to enumerate output devices from default host");
        }
    }
    if (devices.empty()) {
        core::log::warn(kTarget, "No audio devices found, adding default devices only");
        // Inputs come before outputs; a flow with no default or an unreadable name adds nothing,
        // so the list can end up empty.
        for (auto flow : {DataFlow::Capture, DataFlow::Render}) {
            auto endpoint = backend.default_endpoint(flow);
            if (endpoint && endpoint->name) devices.push_back({*endpoint->name, type_of(flow)});
        }
    }
    core::log::debug(kTarget, "Found {} audio devices", devices.size());
    return devices;
}

core::Result<std::vector<AudioDevice>> list_audio_devices(AudioBackend& backend) {
    auto devices = enumerate_devices(backend);
    auto endpoints = backend.list_endpoints();
    // When this second listing fails, the enumerated devices are returned as they are, without
    // error.
    if (!endpoints) return devices;
    for (const auto& endpoint : *endpoints) {
        if (!endpoint.name) continue;
        bool known = std::any_of(devices.begin(), devices.end(),
                                 [&](const AudioDevice& d) { return d.name == *endpoint.name; });
        // A named endpoint not already present by name is appended typed Output, whatever its
        // flow; a name already listed, under either type, is not added again.
        if (!known) devices.push_back({*endpoint.name, AudioDeviceType::Output});
    }
    return devices;
}

core::Result<std::vector<AudioDevice>> list_audio_devices() { return list_audio_devices(*current_backend()); }

core::Result<AudioDevice> get_default_input_device(AudioBackend& backend) {
    return default_device(backend, DataFlow::Capture);
}

core::Result<AudioDevice> get_default_output_device(AudioBackend& backend) {
    auto first = default_device(backend, DataFlow::Render);
    if (first) return first;
    return default_device(backend, DataFlow::Render);
}

core::Result<AudioDevice> get_default_input_device() { return get_default_input_device(*current_backend()); }
core::Result<AudioDevice> get_default_output_device() { return get_default_output_device(*current_backend()); }

core::Result<AudioDevice> parse_device_name(std::string_view text) {
    // Whitespace-only text is rejected before the suffix test.
    if (core::unicode::trim(text).empty()) return core::fail("Device name cannot be empty", core::ErrorKind::InvalidInput);
    // The suffix test ignores case; the removal does not.
    const std::string lower = core::unicode::to_lower(text);
    // The test runs on the untrimmed text, so "Mic (input) " with a trailing space fails as having
    // no type.
    if (lower.ends_with("(input)")) {
        // Example: "USB Mic (input)" becomes an Input named "USB Mic": the suffix goes, then trim
        // removes the space before it. Repeated suffixes all go, so "Mic (input)(input)" gives
        // "Mic".
        return AudioDevice{std::string(core::unicode::trim(strip_all_suffixes(text, "(input)"))), AudioDeviceType::Input};
    }
    if (lower.ends_with("(output)")) {
        return AudioDevice{std::string(core::unicode::trim(strip_all_suffixes(text, "(output)"))), AudioDeviceType::Output};
    }
    return core::fail("Device type (input/output) not specified in the name", core::ErrorKind::InvalidInput);
}

std::string_view is_bluetooth_device_name(std::string_view name) {
    const std::string lower = core::unicode::to_lower(name);
    // Case-insensitive substring tests: "Desk Bluetooth Speaker" gives "Bluetooth" and "Built-in
    // Mic" gives "Wired"; "bt " matches only with a space after it.
    for (std::string_view word : {"bluetooth", "airpods", "beats", "headphones", "bt ", "wireless"}) {
        if (lower.find(word) != std::string::npos) return "Bluetooth";
    }
    return "Wired";
}

core::Result<std::vector<std::string>> list_output_devices(AudioBackend& backend) {
    auto endpoints = backend.list_endpoints();
    // The listing error comes back with a prefix naming output enumeration.
    if (!endpoints) return core::fail(endpoints.error().prefixed("Failed to enumerate output devices: "));
    std::vector<std::string> names;
    for (const auto& endpoint : *endpoints) {
        // Nameless endpoints are skipped, so the list holds only readable names.
        if (endpoint.flow == DataFlow::Render && endpoint.name) names.push_back(*endpoint.name);
    }
    return names;
}

}  // namespace velmaris::audio::devices
