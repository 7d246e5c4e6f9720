/*
 * Turns the text of a failed capture stream, or of a chunk the recording state refused, into an
 * AudioErrorKind and logs it at the level its kind calls for. Neither function keeps any state.
 */
#include "audio/stream_errors.hpp"

#include "core/log.hpp"

namespace velmaris::audio {
namespace {
constexpr std::string_view kTarget = "app_lib::audio::pipeline";

}  // namespace

AudioErrorKind classify_stream_error(std::string_view device_name, std::string_view error_text) {
    core::log::error(kTarget, "Audio stream error for {}: {}", device_name, error_text);
    // The single-argument overload does the matching; this wrapper only adds the logging around
    // it.
    const AudioErrorKind kind = classify_stream_error(error_text);
    if (kind == AudioErrorKind::DeviceDisconnected) {
        core::log::warn(kTarget, "🔌 Device disconnect detected for: {}", device_name);
    } else if (kind == AudioErrorKind::StreamFailed) {
        // Searching for "tream" matches both "Stream" and "stream", so a text such as "Stream
        // failed" counts as named and gets no extra unknown-error warning.
        const bool named = error_text.find("tream") != std::string_view::npos &&
                           (error_text.find("failed") != std::string_view::npos ||
                            error_text.find("Failed") != std::string_view::npos);
        if (!named) core::log::warn(kTarget, "Unknown audio error: {}", error_text);
    }
    return kind;
}

std::optional<AudioErrorKind> classify_send_failure(std::uint64_t chunk_id, std::string_view error_text) {
    // Checked first, so this case logs only at debug and reports no kind.
    if (error_text.find("Audio pipeline not ready") != std::string_view::npos) {
        core::log::debug(kTarget, "Audio pipeline not ready yet, skipping chunk {}", chunk_id);
        return std::nullopt;
    }
    core::log::warn(kTarget, "Failed to send audio chunk: {}", error_text);
    // Order matters: a text holding both "channel closed" and "full" is a closed channel, and any
    // other text is a processing failure.
    if (error_text.find("channel closed") != std::string_view::npos) return AudioErrorKind::ChannelClosed;
    if (error_text.find("full") != std::string_view::npos) return AudioErrorKind::BufferOverflow;
    return AudioErrorKind::ProcessingFailed;
}

}  // namespace velmaris::audio
