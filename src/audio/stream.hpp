// Capture streams of a recording: one on the microphone, one on the system
// audio (the loopback of an output). The microphone stream is created at
// start; the system stream is attached in the background, so a recording
// can start on the microphone alone. A stream is restarted on its own when
// its device comes back or the default output changes.
//
// Thread-safety: an AudioStreamManager is used by one thread at a time (the
// recording manager's lock); only its system slot is shared with the
// background attach and has its own lock.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/capture_processor.hpp"
#include "audio/capture_target.hpp"
#include "audio/devices/audio_device.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace velmaris::audio {

// One running capture stream; destroying it stops capture.
struct AudioStream {
    std::unique_ptr<InputStream> stream;
    SharedDevice device;
    std::shared_ptr<CaptureProcessor> processor;

    // Finds the endpoint, builds the processing chain and the stream, starts it.
    static core::Result<AudioStream> create(AudioBackend& backend, SharedDevice device,
                                            std::shared_ptr<CaptureTarget> target, DeviceRole role);
};

// The device layer's stream for the endpoint's sample format, not started.
// Formats other than I8, I16, I32 and F32 fail with "Unsupported sample format: U16".
core::Result<std::unique_ptr<InputStream>> build_input_stream_for_format(AudioBackend& backend,
                                                                         const Endpoint& endpoint,
                                                                         const DeviceStreamConfig& config,
                                                                         std::shared_ptr<CaptureProcessor> processor);

struct StreamManagerOptions {
    std::shared_ptr<AudioBackend> backend;         // none: the process-wide backend
    std::chrono::milliseconds restart_pause{100};  // between a stream's stop and its successor's start
};

class AudioStreamManager {
public:
    using Options = StreamManagerOptions;

    // The background attach runs on the runtime's blocking pool.
    AudioStreamManager(std::shared_ptr<CaptureTarget> target, core::Runtime& runtime, Options options = {});
    ~AudioStreamManager();
    AudioStreamManager(const AudioStreamManager&) = delete;
    AudioStreamManager& operator=(const AudioStreamManager&) = delete;

    // The microphone stream now, the system stream in the background. Fails
    // with the microphone's error, or "No audio streams could be created".
    core::Status start_streams(std::optional<AudioDevice> microphone, std::optional<AudioDevice> system);

    core::Status restart_microphone_stream(const AudioDevice& device);
    core::Status restart_system_stream(const AudioDevice& device);

    static void stop_stream(AudioStream stream);
    core::Status stop_all();

    std::size_t active_stream_count() const;
    bool has_microphone_stream() const { return microphone_stream_.has_value(); }
    bool has_system_stream() const;

private:
    struct SystemSlot {
        std::mutex mutex;
        std::optional<AudioStream> stream;
    };
    static void attach_system_audio_stream(std::shared_ptr<AudioBackend> backend, SharedDevice device,
                                           std::shared_ptr<CaptureTarget> target, std::shared_ptr<SystemSlot> slot);

    std::shared_ptr<CaptureTarget> target_;
    core::Runtime& runtime_;
    std::shared_ptr<AudioBackend> backend_;
    std::chrono::milliseconds restart_pause_;
    std::optional<AudioStream> microphone_stream_;
    std::shared_ptr<SystemSlot> system_slot_ = std::make_shared<SystemSlot>();
};

}  // namespace velmaris::audio
