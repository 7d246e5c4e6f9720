/*
 * Supplies a speech detector that ignores every sample and reports no segments. create_vad ignores
 * its rate and timing arguments and never fails.
 */
#include "audio/vad.hpp"

namespace velmaris::audio {
namespace {
class SilentVad final : public VadProcessor {
public:
    std::vector<AudioChunk> process(std::span<const float>) override { return {}; }
};
}  // namespace

core::Result<std::unique_ptr<VadProcessor>> create_vad(std::uint32_t, std::uint32_t, std::uint32_t) {
    return std::unique_ptr<VadProcessor>(std::make_unique<SilentVad>());
}

}  // namespace velmaris::audio
