// Sample-rate conversion (libsoxr). The settings table fixes which
// converter quality a ratio gets and the label the logs show; the converter
// is a streaming one for one channel, fed fixed chunks of input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace velmaris::audio {

enum class Interpolation { Cubic, Linear };

struct ResamplerSettings {
    unsigned sinc_length = 256;
    float cutoff = 0.95f;  // of the Nyquist frequency
    unsigned oversampling_factor = 256;
    Interpolation interpolation = Interpolation::Linear;
    // The window is always the squared Blackman-Harris one.
    friend bool operator==(const ResamplerSettings&, const ResamplerSettings&) = default;
};

struct ResamplerChoice {
    ResamplerSettings settings;
    std::string_view label;       // "Small upsampling (sinc_len=256, Linear)"
    std::string_view short_name;  // "Small upsampling"
};

// By ratio = target rate / source rate.
ResamplerChoice choose_resampler_settings(double ratio);

class Resampler {
public:
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    std::size_t chunk_size() const { return chunk_size_; }
    // Room an output span needs for one chunk.
    std::size_t max_output() const { return max_output_; }
    double ratio() const { return ratio_; }

    // One chunk of exactly chunk_size() samples; writes at most max_output()
    // samples into `out` and returns how many. Allocates nothing.
    core::Result<std::size_t> process(std::span<const float> chunk, std::span<float> out);

private:
    friend core::Result<std::unique_ptr<Resampler>> create_resampler(double, const ResamplerSettings&, std::size_t);
    Resampler(void* soxr, double ratio, std::size_t chunk_size);
    void* soxr_;
    double ratio_;
    std::size_t chunk_size_;
    std::size_t max_output_;
};

// Fails for a ratio that is not positive or a chunk size of 0.
core::Result<std::unique_ptr<Resampler>> create_resampler(double ratio, const ResamplerSettings& settings,
                                                          std::size_t chunk_size);

// The whole buffer at once (mono). Empty in, empty out; equal rates copy.
core::Result<std::vector<float>> resample_audio(std::span<const float> samples, std::uint32_t source_rate,
                                                std::uint32_t target_rate);
// Never fails: on an error the input comes back unchanged.
std::vector<float> resample_or_passthrough(std::span<const float> samples, std::uint32_t source_rate,
                                           std::uint32_t target_rate);

}  // namespace velmaris::audio
