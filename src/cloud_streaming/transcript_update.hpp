// One segment of the live transcript, the payload of `transcript-update`,
// and the counter that numbers the segments of a streaming session.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/record.hpp"

namespace velmaris::cloud_streaming {

inline constexpr const char* kTranscriptUpdateEvent = "transcript-update";

struct TranscriptUpdate {
    std::string meeting_id;
    std::string text;
    std::string timestamp;  // UTC time of day, "HH:MM:SS"
    std::string source = "CloudStreaming";
    std::uint64_t sequence_id = 0;
    double chunk_start_time = 0;
    bool is_partial = false;
    float confidence = 0.95f;
    double audio_start_time = 0;
    double audio_end_time = 0;
    double duration = 0;
    std::optional<std::string> speaker_id;
    std::optional<std::string> word_timestamps;
};

// Numbers the updates from 0; every successful session start resets it.
std::atomic<std::uint64_t>& transcript_sequence();

}  // namespace velmaris::cloud_streaming

VEL_DESCRIBE_RECORD(velmaris::cloud_streaming::TranscriptUpdate, "TranscriptUpdate",
                    required("meeting_id", &S::meeting_id), required("text", &S::text),
                    required("timestamp", &S::timestamp), required("source", &S::source),
                    required("sequence_id", &S::sequence_id), required("chunk_start_time", &S::chunk_start_time),
                    required("is_partial", &S::is_partial), required("confidence", &S::confidence),
                    required("audio_start_time", &S::audio_start_time),
                    required("audio_end_time", &S::audio_end_time), required("duration", &S::duration),
                    optional("speaker_id", &S::speaker_id), optional_omitted("word_timestamps", &S::word_timestamps));
