/*
 * Makes flush-signal chunks: signal n gets chunk id max − n, with no samples and a zero timestamp.
 */
#include "audio/audio_chunk.hpp"

namespace velmaris::audio {

AudioChunk flush_signal(std::uint64_t number) {
    AudioChunk chunk;
    chunk.chunk_id = std::numeric_limits<std::uint64_t>::max() - number;
    chunk.sample_rate = 16000;
    chunk.device_role = DeviceRole::Microphone;
    return chunk;
}

}  // namespace velmaris::audio
