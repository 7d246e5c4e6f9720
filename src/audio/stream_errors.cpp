#include "audio/stream_errors.hpp"

#include <array>
#include <string>

#include "core/log.hpp"

namespace velmaris::audio {
namespace {
constexpr std::string_view kTarget = "app_lib::audio::pipeline";

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
}  // namespace

AudioErrorKind classify_stream_error(std::string_view device_name, std::string_view error_text) {
    core::log::error(kTarget, "Audio stream error for {}: {}", device_name, error_text);
    const auto text = lower_ascii(error_text);
    static constexpr std::array<std::string_view, 6> kDisconnected = {
        "device is no longer available", "device not found", "device disconnected",
        "no such device",                "device unavailable", "device removed"};
    for (const auto phrase : kDisconnected) {
        if (contains(text, phrase)) {
            core::log::warn(kTarget, "🔌 Device disconnect detected for: {}", device_name);
            return AudioErrorKind::DeviceDisconnected;
        }
    }
    if (contains(text, "permission") || contains(text, "access denied")) return AudioErrorKind::PermissionDenied;
    if (contains(text, "channel closed")) return AudioErrorKind::ChannelClosed;
    if (contains(text, "stream") && contains(text, "failed")) return AudioErrorKind::StreamFailed;
    core::log::warn(kTarget, "Unknown audio error: {}", error_text);
    return AudioErrorKind::StreamFailed;
}

std::optional<AudioErrorKind> classify_send_failure(std::uint64_t chunk_id, std::string_view error_text) {
    if (error_text.find("Audio pipeline not ready") != std::string_view::npos) {
        core::log::debug(kTarget, "Audio pipeline not ready yet, skipping chunk {}", chunk_id);
        return std::nullopt;
    }
    core::log::warn(kTarget, "Failed to send audio chunk: {}", error_text);
    if (error_text.find("channel closed") != std::string_view::npos) return AudioErrorKind::ChannelClosed;
    if (error_text.find("full") != std::string_view::npos) return AudioErrorKind::BufferOverflow;
    return AudioErrorKind::ProcessingFailed;
}

}  // namespace velmaris::audio
