// What a capture stream needs of the recording it feeds. The recording's
// shared state implements it; tests and benchmarks use small stand-ins.
//
// Thread-safety: every member may be called from any thread. deliver() and
// report_error() are called on a stream's device thread: they must neither
// block nor allocate (hand the samples on through preallocated storage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/audio_error.hpp"
#include "audio/devices/audio_device.hpp"

namespace velmaris::audio {

// One processed buffer: mono, at `sample_rate` (48000 Hz once the chain
// converted it). The samples are valid only during deliver().
struct CapturedChunk {
    DeviceRole role = DeviceRole::Microphone;
    std::span<const float> samples;
    std::uint64_t chunk_id = 0;        // the stream's running number, from 0
    std::uint32_t sample_rate = 48000;
    std::size_t device_samples = 0;    // what the device delivered in this callback
};

class CaptureTarget {
public:
    virtual ~CaptureTarget() = default;

    // Buffers arriving while this is false are dropped unprocessed.
    virtual bool is_recording() const = 0;
    // Set once a failure ended the recording; reconnects are then refused.
    virtual bool has_fatal_error() const = 0;

    virtual void set_device(DeviceRole role, SharedDevice device) = 0;
    virtual SharedDevice device(DeviceRole role) const = 0;
    // Now is the time of the last audio (the silence watchdog counts from it).
    virtual void update_last_audio_time() = 0;

    virtual void deliver(const CapturedChunk& chunk) = 0;
    virtual void report_error(AudioErrorKind kind) = 0;
};

}  // namespace velmaris::audio
