#include "cloud_streaming/pcm.hpp"

#include <algorithm>
#include <cmath>

namespace velmaris::cloud_streaming {
namespace {
void append_sample(std::vector<std::uint8_t>& out, float value) {
    std::int16_t pcm = 0;
    if (!std::isnan(value)) pcm = static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    const auto bits = static_cast<std::uint16_t>(pcm);
    out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
}
}  // namespace

std::vector<std::uint8_t> resample_to_pcm16(std::span<const float> samples, std::uint32_t source_rate,
                                            std::uint32_t target_rate) {
    std::vector<std::uint8_t> out;
    if (samples.empty() || source_rate == 0) return out;
    if (source_rate == target_rate) {
        out.reserve(samples.size() * 2);
        for (float s : samples) append_sample(out, s);
        return out;
    }
    const double ratio = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    const std::size_t n = samples.size();
    const auto m = static_cast<std::size_t>(std::round(static_cast<double>(n) * ratio));
    out.reserve(m * 2);
    for (std::size_t i = 0; i < m; ++i) {
        const double position = static_cast<double>(i) / ratio;
        const auto k = static_cast<std::size_t>(position);
        const float a = samples[std::min(k, n - 1)];
        const float b = samples[std::min(k + 1, n - 1)];
        const auto fraction = static_cast<float>(position - static_cast<double>(k));
        append_sample(out, (b - a) * fraction + a);
    }
    return out;
}

}  // namespace velmaris::cloud_streaming
