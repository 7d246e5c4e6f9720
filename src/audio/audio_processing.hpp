// The small sample operations of the capture chain: down-mixing to mono,
// the two-channel mix and the microphone's first-order high-pass filter.
// Each has a form that writes into a caller's buffer, for the device thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmaris::audio {

// One sample per frame (the mean of its channels); a short last frame is
// summed and divided by the full channel count. `channels` must not be 0.
std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint16_t channels);
// Writes ceil(size / channels) samples into `out` (which must have room) and returns the count.
std::size_t downmix_into(std::span<const float> interleaved, std::uint16_t channels, std::span<float> out);

// a + b per position (missing positions count as 0), clipped to ±1.
std::vector<float> mix_channels(std::span<const float> a, std::span<const float> b);

class HighPassFilter {
public:
    HighPassFilter(float cutoff_hz, std::uint32_t sample_rate);

    float alpha() const { return alpha_; }
    // In place; the filter's memory carries over to the next call.
    void process(std::span<float> samples);
    std::vector<float> process_copy(std::span<const float> samples);

private:
    float sample_rate_hz_;
    float cutoff_hz_;
    float alpha_;
    float prev_input_ = 0.0f;
    float prev_output_ = 0.0f;
};

}  // namespace velmaris::audio
