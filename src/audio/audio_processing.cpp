/*
 * Implements down-mixing, clipped two-signal mixing and a one-pole high-pass filter over float
 * sample spans.
 */
#include "audio/audio_processing.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/log.hpp"

namespace velmaris::audio {

std::size_t downmix_into(std::span<const float> interleaved, std::uint16_t channels, std::span<float> out) {
    // Rounding up lets a trailing partial frame still produce a sample. For example, 5 stereo
    // samples give 3 frames, and the last frame is the lone sample divided by 2.
    const std::size_t frames = (interleaved.size() + channels - 1) / channels;
    const float scale = static_cast<float>(channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t begin = f * channels;
        const std::size_t end = std::min(begin + channels, interleaved.size());
        float sum = 0.0f;
        for (std::size_t i = begin; i < end; ++i) sum += interleaved[i];
        out[f] = sum / scale;
    }
    return frames;
}

std::vector<float> downmix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
    std::vector<float> out((interleaved.size() + channels - 1) / channels);
    downmix_into(interleaved, channels, out);
    return out;
}

std::vector<float> mix_channels(std::span<const float> a, std::span<const float> b) {
    std::vector<float> out(std::max(a.size(), b.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const float s = (i < a.size() ? a[i] : 0.0f) + (i < b.size() ? b[i] : 0.0f);
        // Values outside ±1 are clipped to their sign: 0.8 + 0.5 = 1.3 becomes 1.0, and −1.3
        // becomes −1.0. Values within ±1 pass unchanged.
        out[i] = std::fabs(s) > 1.0f ? s / std::fabs(s) : s;
    }
    return out;
}

HighPassFilter::HighPassFilter(float cutoff_hz, std::uint32_t sample_rate)
    : sample_rate_hz_(static_cast<float>(sample_rate)), cutoff_hz_(cutoff_hz) {
    // alpha = RC / (RC + dt). At 80 Hz and 16000 Hz, RC ≈ 0.00199 s and dt = 0.0000625 s, so alpha
    // ≈ 0.970.
    const float rc = 1.0f / (2.0f * std::numbers::pi_v<float> * cutoff_hz_);
    const float dt = 1.0f / sample_rate_hz_;
    alpha_ = rc / (rc + dt);
    core::log::info("app_lib::audio::audio_processing", "Initializing high-pass filter: cutoff={}Hz @ {}Hz",
                    cutoff_hz_, sample_rate_hz_);
}

void HighPassFilter::process(std::span<float> samples) {
    for (float& x : samples) {
        // y[n] = alpha · (y[n−1] + x[n] − x[n−1]). The previous input and output are stored in
        // members, so successive calls filter the audio as one continuous signal.
        const float y = ((prev_output_ + x) - prev_input_) * alpha_;
        prev_input_ = x;
        prev_output_ = y;
        x = y;
    }
}

std::vector<float> HighPassFilter::process_copy(std::span<const float> samples) {
    std::vector<float> out(samples.begin(), samples.end());
    process(out);
    return out;
}

}  // namespace velmaris::audio
