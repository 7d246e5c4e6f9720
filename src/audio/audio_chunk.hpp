// The audio record that travels through the native core: from the capture
// intake to the pipeline, and from the pipeline to the recording saver and
// the transcription worker.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "audio/channel_sender.hpp"
#include "audio/device_detection.hpp"
#include "audio/devices/audio_device.hpp"

namespace velmaris::audio {

struct AudioChunk {
    std::vector<float> samples;  // mono; empty for a flush signal
    double timestamp = 0;        // seconds of recording when handed over
    std::uint64_t chunk_id = 0;
    std::uint32_t sample_rate = 0;
    DeviceRole device_role = DeviceRole::Microphone;
};

using ChunkSender = ChannelSender<AudioChunk>;
using ChunkReceiver = std::shared_ptr<core::Channel<AudioChunk>>;

// The eleven highest chunk numbers are flush signals, numbered 0 to 10
// from the top.
inline constexpr std::uint64_t kFlushSignalCount = 11;
inline constexpr std::uint64_t kFirstFlushChunkId = std::numeric_limits<std::uint64_t>::max() - (kFlushSignalCount - 1);

inline bool is_flush_signal(std::uint64_t chunk_id) { return chunk_id >= kFirstFlushChunkId; }
inline std::uint64_t flush_signal_number(std::uint64_t chunk_id) {
    return std::numeric_limits<std::uint64_t>::max() - chunk_id;
}
// Flush signal `number` (0 to 10): no samples, rate 16000, microphone.
AudioChunk flush_signal(std::uint64_t number);

}  // namespace velmaris::audio
