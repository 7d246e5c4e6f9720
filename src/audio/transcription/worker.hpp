// Transcription status and the local transcription worker. This build
// transcribes through the cloud streaming client only: the status answers
// fixed values and the worker just drains its channel until it closes.
#pragma once

#include <cstdint>
#include <string>

#include "audio/pipeline.hpp"
#include "core/record.hpp"

namespace velmaris::audio::transcription {

struct TranscriptionStatus {
    std::uint64_t chunks_in_queue = 0;
    bool is_processing = false;
    std::uint64_t last_activity_ms = 0;
};

// Returns once the pipeline has let go of the segment channel.
void local_transcription_worker_stub(const std::string& meeting_id, const ChunkReceiver& segments);

}  // namespace velmaris::audio::transcription

VEL_DESCRIBE_RECORD(velmaris::audio::transcription::TranscriptionStatus, "TranscriptionStatus",
                    required("chunks_in_queue", &S::chunks_in_queue), required("is_processing", &S::is_processing),
                    required("last_activity_ms", &S::last_activity_ms));
