/*
 * Gives the streaming code its audio conversion by forwarding each chunk unchanged to the shared
 * records helper.
 */
#include "cloud_streaming/pcm.hpp"

#include "records/shared_helpers.hpp"

namespace velmaris::cloud_streaming {

std::vector<std::uint8_t> resample_to_pcm16(std::span<const float> samples, std::uint32_t source_rate,
                                            std::uint32_t target_rate) {
    return records::resample_to_pcm16(samples, source_rate, target_rate);
}

}  // namespace velmaris::cloud_streaming
