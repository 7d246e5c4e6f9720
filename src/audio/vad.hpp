// Speech detection for one capture channel. This build carries no
// on-device model: the detector takes every chunk and finds no speech, so
// the transcription worker's channel stays empty and live transcription
// runs on the mixed audio alone.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/audio_chunk.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

class VadProcessor {
public:
    virtual ~VadProcessor() = default;
    // The speech segments that the samples complete (none in this build).
    virtual std::vector<AudioChunk> process(std::span<const float> samples) = 0;
};

// A detector for the rate, with the minimum speech and the silence hang-over
// in milliseconds (600 and 800 in the pipeline).
core::Result<std::unique_ptr<VadProcessor>> create_vad(std::uint32_t sample_rate, std::uint32_t min_speech_ms,
                                                       std::uint32_t silence_ms);

}  // namespace velmaris::audio
