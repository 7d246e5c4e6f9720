// The kinds of audio failure a recording counts and reacts to.
#pragma once

#include <string_view>

namespace velmaris::audio {

enum class AudioErrorKind {
    DeviceDisconnected,
    StreamFailed,
    ProcessingFailed,
    TranscriptionFailed,
    ChannelClosed,
    InitializationFailed,
    ConfigurationError,
    PermissionDenied,
    BufferOverflow,
    SampleRateUnsupported,
};

std::string_view audio_error_kind_name(AudioErrorKind kind);

// The kind of a device layer's stream error text, by the substrings it holds.
AudioErrorKind classify_stream_error(std::string_view error);

}  // namespace velmaris::audio
