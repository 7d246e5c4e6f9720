// Mixed audio to the service's format: 16-bit little-endian mono PCM.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velmaris::cloud_streaming {

// Converts one chunk on its own (no state carries over): linear
// interpolation between neighbouring samples when the rates differ, then
// clamped to [-1, 1], scaled by 32767 and truncated; NaN becomes 0. An
// empty chunk or a source rate of 0 gives no bytes.
std::vector<std::uint8_t> resample_to_pcm16(std::span<const float> samples, std::uint32_t source_rate,
                                            std::uint32_t target_rate);

}  // namespace velmaris::cloud_streaming
