/*
 * Classifies a capture device as wired, Bluetooth or unknown. detect_device_type lowercases the
 * name and tries fixed substring checks, then three tiers of Bluetooth patterns and a list of
 * virtual-device patterns, returning at the first hit; only a name matching none of them falls
 * through to the latency its buffer size implies. MonitoredDevice::create uses a separate, shorter
 * name test for the Bluetooth flag behind the monitor's missing-check threshold.
 */
#include "audio/device_detection.hpp"

#include <array>

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::device_detection";

constexpr std::array<std::string_view, 3> kTier1 = {"airpods", "airpods pro", "airpods max"};
constexpr std::array<std::string_view, 9> kTier2 = {"bluetooth", "wh-1000xm", "quietcomfort",
                                                    "freebuds",  "galaxy buds", "surface headphones",
                                                    "beats",     "jabra",     "plantronics"};
constexpr std::array<std::string_view, 3> kTier3 = {"bt ", " bt", "wireless"};
constexpr std::array<std::string_view, 5> kVirtual = {"blackhole", "vb-audio", "virtual", "loopback", "monitor"};

// Returns the first pattern, in array order, contained anywhere in the lowercased name, so the log
// can show which one matched; null when none does.
template <std::size_t N>
const std::string_view* first_match(const std::string& lower, const std::array<std::string_view, N>& patterns) {
    for (const auto& p : patterns) {
        if (lower.find(p) != std::string::npos) return &p;
    }
    return nullptr;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string_view connection_type_name(DeviceConnectionType type) {
    switch (type) {
        case DeviceConnectionType::Wired: return "Wired";
        case DeviceConnectionType::Bluetooth: return "Bluetooth";
        case DeviceConnectionType::Unknown: return "Unknown";
    }
    return "Unknown";
}

DeviceConnectionType detect_device_type(std::string_view name, std::uint32_t buffer_size, std::uint32_t sample_rate) {
    using enum DeviceConnectionType;
    core::log::info(kTarget, "🔍 Detecting device type for: '{}'", name);
    const std::string lower = core::unicode::to_lower(name);

    if (lower.starts_with("bluetooth audio")) {
        core::log::info(kTarget, "✅ Windows WASAPI: Bluetooth Audio prefix detected for '{}'", name);
        return Bluetooth;
    }
    if (contains(lower, "bluetooth hands-free")) {
        core::log::info(kTarget, "✅ Windows WASAPI: Bluetooth Hands-Free detected for '{}'", name);
        return Bluetooth;
    }
    if (contains(lower, "bluetooth stereo")) {
        core::log::info(kTarget, "✅ Windows WASAPI: Bluetooth Stereo detected for '{}'", name);
        return Bluetooth;
    }
    // Checked before the brand tiers, so a name such as "jabra usb audio" is wired even though a
    // tier-2 pattern also matches.
    if (contains(lower, "usb audio")) {
        core::log::info(kTarget, "✅ Windows WASAPI: USB Audio detected for '{}'", name);
        return Wired;
    }
    if (contains(lower, "realtek") || contains(lower, "conexant")) {
        core::log::info(kTarget, "✅ Windows WASAPI: Built-in audio detected for '{}'", name);
        return Wired;
    }
    if (const auto* p = first_match(lower, kTier1)) {
        core::log::info(kTarget, "🎧 Tier 1 Bluetooth pattern matched: '{}' (pattern: '{}')", name, *p);
        return Bluetooth;
    }
    if (const auto* p = first_match(lower, kTier2)) {
        core::log::info(kTarget, "🎧 Tier 2 Bluetooth pattern matched: '{}' (pattern: '{}')", name, *p);
        return Bluetooth;
    }
    if (const auto* p = first_match(lower, kTier3)) {
        core::log::warn(kTarget, "⚠️ Tier 3 Bluetooth pattern matched: '{}' (pattern: '{}') - lower confidence", name, *p);
        return Bluetooth;
    }
    // Virtual names are checked only after every Bluetooth tier, so one that also contains
    // "wireless" is still Bluetooth.
    if (const auto* p = first_match(lower, kVirtual)) {
        core::log::info(kTarget, "🔌 Virtual audio device detected: '{}' (pattern: '{}') - treating as Wired", name, *p);
        return Wired;
    }
    // A zero buffer size or rate skips the heuristic and ends at Unknown.
    if (buffer_size != 0 && sample_rate != 0) {
        // Buffer duration in ms: 4096 frames at 48000 Hz is about 85.3 ms (Bluetooth), 512 is
        // about 10.7 ms (Wired), and 1024 is about 21.3 ms, which lies between the bounds and
        // falls through to Unknown.
        const double latency = static_cast<double>(buffer_size) / static_cast<double>(sample_rate) * 1000.0;
        if (latency > 50.0) {
            core::log::warn(kTarget, "⚠️ High buffer latency detected: {:.2f}ms (buffer_size={}, sample_rate={})", latency,
                            buffer_size, sample_rate);
            core::log::warn(kTarget, "   Treating as Bluetooth device (buffer size heuristic)");
            return Bluetooth;
        }
        if (latency < 20.0) {
            core::log::debug(kTarget, "✓ Low buffer latency: {:.2f}ms - likely wired device", latency);
            return Wired;
        }
        core::log::debug(kTarget, "⚠️ Ambiguous buffer latency: {:.2f}ms - cannot determine device type from buffer size",
                         latency);
    }
    core::log::warn(kTarget, "⚠️ Could not determine device type for '{}', using conservative (Bluetooth-like) settings",
                    name);
    // Reached by an unmatched name with either no buffer data or an ambiguous latency.
    return Unknown;
}

MonitoredDevice MonitoredDevice::create(std::string name, DeviceRole role) {
    const std::string lower = core::unicode::to_lower(name);
    // Only three substrings count here, so a name that detect_device_type tiers as Bluetooth, e.g.
    // one containing "jabra", still gets the wired threshold of 2.
    const bool bluetooth = contains(lower, "airpods") || contains(lower, "bluetooth") || contains(lower, "wireless");
    return MonitoredDevice{std::move(name), 0, role, bluetooth};
}

}  // namespace velmaris::audio
