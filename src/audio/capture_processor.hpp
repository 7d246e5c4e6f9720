// The per-stream processing chain: device buffer → float → mono → 48 kHz
// (a persistent sinc resampler fed 512-sample chunks) → for the microphone
// an 80 Hz high-pass and the loudness normaliser → the recording's target.
//
// One processor per stream, created with it; a re-created stream gets a
// fresh one. The chain runs on the stream's device thread only and
// allocates nothing per buffer: every work buffer is sized at creation and
// longer device buffers are worked through in slices.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/audio_processing.hpp"
#include "audio/capture_target.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "audio/loudness_normalizer.hpp"
#include "audio/resampler.hpp"

namespace velmaris::audio {

inline constexpr std::uint32_t kPipelineRate = 48000;

class CaptureProcessor {
public:
    static constexpr std::size_t kChunkSize = 512;      // resampler input chunk
    static constexpr std::size_t kSliceFrames = 4096;   // frames worked at once

    CaptureProcessor(SharedDevice device, std::shared_ptr<CaptureTarget> target, std::uint32_t sample_rate,
                     std::uint16_t channels, DeviceRole role);

    const AudioDevice& device() const { return *device_; }
    DeviceRole role() const { return role_; }
    std::uint32_t sample_rate() const { return sample_rate_; }
    std::uint16_t channels() const { return channels_; }
    bool needs_resampling() const { return sample_rate_ != kPipelineRate; }
    bool has_resampler() const { return resampler_ != nullptr; }
    bool has_high_pass() const { return high_pass_.has_value(); }
    bool has_normalizer() const { return normalizer_ != nullptr; }
    std::uint64_t chunks() const { return chunk_counter_.load(std::memory_order_relaxed); }
    CaptureTarget& target() { return *target_; }

    // The data callback's work: one device buffer in the stream's format.
    void handle_buffer(const RawBuffer& buffer);
    void handle_samples(std::span<const float> interleaved);

private:
    void convert_slice(const RawBuffer& buffer, std::size_t offset, std::size_t count);
    void process_slice(std::span<const float> interleaved);
    std::span<float> resample(std::span<const float> mono);

    SharedDevice device_;
    std::shared_ptr<CaptureTarget> target_;
    std::uint32_t sample_rate_;
    std::uint16_t channels_;
    DeviceRole role_;
    std::unique_ptr<Resampler> resampler_;
    std::optional<HighPassFilter> high_pass_;
    std::unique_ptr<LoudnessNormalizer> normalizer_;
    std::atomic<std::uint64_t> chunk_counter_{0};

    std::vector<float> converted_;  // non-float device samples as float
    std::vector<float> mono_;
    std::vector<float> pending_;    // resampler input waiting for a full chunk
    std::size_t pending_count_ = 0;
    std::vector<float> resampled_;
    std::vector<float> fallback_;   // the one-shot path when no resampler could be built
};

std::shared_ptr<CaptureProcessor> create_capture_processor(SharedDevice device, std::shared_ptr<CaptureTarget> target,
                                                           std::uint32_t sample_rate, std::uint16_t channels,
                                                           DeviceRole role);

// The error callback's work: logs the error and reports its kind.
void handle_stream_error(CaptureProcessor& processor, std::string_view error);

}  // namespace velmaris::audio
