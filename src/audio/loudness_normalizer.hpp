// Steers a microphone towards -23 LUFS (EBU R128 integrated loudness over
// everything heard so far, re-measured every 512 samples, at most +20 dB)
// and hard-limits the result to -1 dBFS through a 10 ms look-ahead delay.
// Works in place and allocates nothing after construction.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/result.hpp"

namespace velmaris::audio {

class LoudnessNormalizer {
public:
    static constexpr float kCeiling = 0.8912509f;  // -1 dBFS
    static constexpr std::size_t kAnalysisBlock = 512;

    // "Failed to create EBU R128 normalizer: <reason>".
    static core::Result<std::unique_ptr<LoudnessNormalizer>> create(std::uint32_t channels, std::uint32_t sample_rate);
    ~LoudnessNormalizer();
    LoudnessNormalizer(const LoudnessNormalizer&) = delete;
    LoudnessNormalizer& operator=(const LoudnessNormalizer&) = delete;

    float gain() const { return gain_; }
    std::size_t delay() const { return delay_.size(); }

    void process(std::span<float> samples);

private:
    LoudnessNormalizer(void* meter, std::uint32_t sample_rate);
    void measure();

    void* meter_;  // the libebur128 state
    std::vector<float> analysis_;
    std::size_t analysed_ = 0;
    float gain_ = 1.0f;
    std::vector<float> delay_;
    std::vector<float> factors_;
    std::size_t position_ = 0;
};

}  // namespace velmaris::audio
