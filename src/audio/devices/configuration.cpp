/*
 * Finds the endpoint and stream configuration for a named device. find_device_config strips a
 * trailing " (input)" or " (output)" from the name. It then scans the backend's endpoints of the
 * matching flow for one whose name contains that base, and falls back to the default endpoint of
 * the flow when none matches. Outputs are opened from their supported ranges first and their
 * default configuration second; inputs the other way round. A listing failure, an input match with
 * no usable configuration, or no endpoint at all ends in an error.
 */
#include "audio/devices/configuration.hpp"

#include "core/log.hpp"

namespace velmaris::audio::devices {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::devices::configuration";

// Only the suffix found first is stripped, with the input one checked first, but every repeated
// copy of it goes. "Speakers (output) (output)" becomes "Speakers", while "Mic(input)" keeps its
// name because the leading space is part of the suffix.
std::string_view base_name(std::string_view name) {
    auto strip = [&](std::string_view suffix) {
        while (name.ends_with(suffix)) name.remove_suffix(suffix.size());
    };
    if (name.ends_with(" (input)")) {
        strip(" (input)");
    } else if (name.ends_with(" (output)")) {
        strip(" (output)");
    }
    return name;
}

// The default configuration, or else the first supported range at its highest rate.
std::optional<DeviceStreamConfig> any_config(AudioBackend& backend, const Endpoint& endpoint) {
    if (auto config = backend.default_config(endpoint)) return *config;
    auto ranges = backend.supported_configs(endpoint);
    if (ranges && !ranges->empty()) return config_from_range(ranges->front());
    return std::nullopt;
}

std::optional<EndpointConfig> default_endpoint_config(AudioBackend& backend, DataFlow flow) {
    auto endpoint = backend.default_endpoint(flow);
    // An endpoint whose name cannot be read counts as no default at all.
    if (!endpoint || !endpoint->name) return std::nullopt;
    // Only the output path logs the chosen name.
    if (flow == DataFlow::Render) core::log::info(kTarget, "Using default output device: {}", *endpoint->name);
    auto config = any_config(backend, *endpoint);
    if (!config) return std::nullopt;
    return EndpointConfig{*endpoint, *config};
}

core::Result<std::optional<EndpointConfig>> find_output(AudioBackend& backend, std::string_view base) {
    auto endpoints = VEL_TRY(backend.list_endpoints());
    for (const auto& endpoint : endpoints) {
        // Endpoints of the other flow, and nameless ones, are never matched.
        if (endpoint.flow != DataFlow::Render || !endpoint.name) continue;
        const std::string& name = *endpoint.name;
        core::log::info(kTarget, "Checking output device: {}", name);
        // A substring test: base "USB" matches both "USB Audio" and "Desk USB Hub", and the first
        // in listing order wins.
        if (name.find(base) == std::string::npos) continue;
        auto ranges = backend.supported_configs(endpoint);
        if (ranges && !ranges->empty()) {
            // Never null here, since the range list is not empty.
            const auto* range = preferred_range(*ranges);
            auto config = config_from_range(*range);
            if (range->format == SampleFormat::F32 && range->channels == 2) {
                core::log::info(kTarget, "Using stereo F32 output config: {}", describe_config(config));
            }
            return EndpointConfig{endpoint, config};
        }
        if (ranges) {
            core::log::warn(kTarget, "No supported output configurations found for device: {}", name);
        } else {
            core::log::warn(kTarget, "Could not enumerate supported configurations for device: {}", name);
        }
        // When neither the ranges nor a default configuration work, the scan moves on to the next
        // matching output.
        if (auto config = backend.default_config(endpoint)) return EndpointConfig{endpoint, *config};
    }
    core::log::info(kTarget, "No matching output device found, trying default output device");
    return default_endpoint_config(backend, DataFlow::Render);
}

core::Result<std::optional<EndpointConfig>> find_input(AudioBackend& backend, std::string_view base) {
    auto endpoints = VEL_TRY(backend.list_endpoints());
    for (const auto& endpoint : endpoints) {
        if (endpoint.flow != DataFlow::Capture || !endpoint.name) continue;
        const std::string& name = *endpoint.name;
        core::log::info(kTarget, "Checking input device: {}", name);
        if (name.find(base) == std::string::npos) continue;
        auto config = backend.default_config(endpoint);
        // The device's own default configuration is tried before any supported range.
        if (config) return EndpointConfig{endpoint, *config};
        core::log::warn(kTarget, "Failed to get default input config: {}. Trying supported configs...",
                        config.error().message);
        auto ranges = backend.supported_configs(endpoint);
        if (ranges && !ranges->empty()) {
            const auto* range = preferred_range(*ranges);
            auto chosen = config_from_range(*range);
            if (range->format != SampleFormat::F32) {
                core::log::info(kTarget, "Using fallback input config: {}", describe_config(chosen));
            }
            return EndpointConfig{endpoint, chosen};
        }
        if (ranges) {
            core::log::warn(kTarget, "No supported input configurations found for device: {}", name);
        } else {
            core::log::warn(kTarget, "Could not enumerate supported configurations for device: {}", name);
        }
        // A matching input with no usable configuration ends the search; later inputs and the
        // default input are not tried.
        return core::fail("No compatible input configuration found for device: " + name);
    }
    core::log::info(kTarget, "No matching input device found, trying default input device");
    return default_endpoint_config(backend, DataFlow::Capture);
}

}  // namespace

const SupportedConfigRange* preferred_range(const std::vector<SupportedConfigRange>& ranges) {
    if (ranges.empty()) return nullptr;
    for (const auto& r : ranges) {
        // Example: ranges [I16 stereo, F32 mono, F32 stereo] give the third; [I16 stereo, F32
        // mono] give the second; [I16 mono] gives the first.
        if (r.format == SampleFormat::F32 && r.channels == 2) return &r;
    }
    for (const auto& r : ranges) {
        if (r.format == SampleFormat::F32) return &r;
    }
    return &ranges.front();
}

core::Result<EndpointConfig> find_device_config(AudioBackend& backend, const AudioDevice& device) {
    const std::string_view base = base_name(device.name);
    core::log::info(kTarget, "Looking for device with base name: {}", base);
    auto found = device.device_type == AudioDeviceType::Output ? find_output(backend, base)
                                                               : find_input(backend, base);
    // Listing errors, and the input failure, keep their own message.
    if (!found) return core::fail(found.error());
    if (*found) return **found;
    // The message names the full device name, not the stripped base.
    return core::fail("Device not found or no compatible configuration available: " + device.name,
                      core::ErrorKind::NotFound);
}

}  // namespace velmaris::audio::devices
