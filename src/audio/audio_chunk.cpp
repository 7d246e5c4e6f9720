#include "audio/audio_chunk.hpp"

namespace velmaris::audio {

std::string_view display_name(DeviceConnectionType type) {
    switch (type) {
    case DeviceConnectionType::Wired:
        return "Wired";
    case DeviceConnectionType::Bluetooth:
        return "Bluetooth";
    case DeviceConnectionType::Unknown:
        break;
    }
    return "Unknown";
}

AudioChunk flush_signal(std::uint64_t number) {
    AudioChunk chunk;
    chunk.chunk_id = std::numeric_limits<std::uint64_t>::max() - number;
    chunk.sample_rate = 16000;
    chunk.device_role = AudioDeviceRole::Microphone;
    return chunk;
}

}  // namespace velmaris::audio
