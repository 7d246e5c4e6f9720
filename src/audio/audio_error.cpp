/*
 * Names each audio error kind and maps a device layer's error text to a kind, using
 * case-insensitive substring tests.
 */
#include "audio/audio_error.hpp"

#include <string>

#include "core/unicode.hpp"

namespace velmaris::audio {

std::string_view audio_error_kind_name(AudioErrorKind kind) {
    switch (kind) {
        case AudioErrorKind::DeviceDisconnected: return "DeviceDisconnected";
        case AudioErrorKind::StreamFailed: return "StreamFailed";
        case AudioErrorKind::ProcessingFailed: return "ProcessingFailed";
        case AudioErrorKind::TranscriptionFailed: return "TranscriptionFailed";
        case AudioErrorKind::ChannelClosed: return "ChannelClosed";
        case AudioErrorKind::InitializationFailed: return "InitializationFailed";
        case AudioErrorKind::ConfigurationError: return "ConfigurationError";
        case AudioErrorKind::PermissionDenied: return "PermissionDenied";
        case AudioErrorKind::BufferOverflow: return "BufferOverflow";
        case AudioErrorKind::SampleRateUnsupported: return "SampleRateUnsupported";
    }
    // Reached only for a value outside the enumerators, which falls back to the StreamFailed name.
    return "StreamFailed";
}

// The tests run in order and the first match wins. For example, text holding both "device not
// found" and "permission" is DeviceDisconnected. Text that matches none of the substrings,
// including empty text, is StreamFailed.
AudioErrorKind classify_stream_error(std::string_view error) {
    const std::string lower = core::unicode::to_lower(error);
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    for (std::string_view part : {"device is no longer available", "device not found", "device disconnected",
                                  "no such device", "device unavailable", "device removed"}) {
        if (has(part)) return AudioErrorKind::DeviceDisconnected;
    }
    if (has("permission") || has("access denied")) return AudioErrorKind::PermissionDenied;
    if (has("channel closed")) return AudioErrorKind::ChannelClosed;
    return AudioErrorKind::StreamFailed;
}

}  // namespace velmaris::audio
