// The kinds of audio errors that the capture side reports to the recording
// state, which decides whether the recording goes on.
#pragma once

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

}  // namespace velmaris::audio
