// The files of a meeting folder beside the audio: `metadata.json` (what was
// recorded, when, with which devices) and `transcripts.json` (the live
// transcript as it stood at the last change).
//
// Both are pretty-printed with two blanks per level, no newline after the
// closing brace, floats in their shortest form with at least one fractional
// digit, and written through a temporary file renamed over the target.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "records/command_results.hpp"

namespace velmaris::audio {

inline constexpr const char* kMetadataFileName = "metadata.json";
inline constexpr const char* kTranscriptsFileName = "transcripts.json";
inline constexpr std::uint32_t kRecordingSampleRate = 48000;

struct RecordingDevices {
    std::optional<std::string> microphone;
    std::optional<std::string> system_audio;
};

struct RecordingMetadata {
    std::string version = "1.0";
    std::optional<std::string> meeting_id;  // the saver is never told it: always null
    std::optional<std::string> meeting_name;
    std::string created_at;                 // RFC 3339, UTC
    std::optional<std::string> completed_at;
    std::optional<double> duration_seconds;
    RecordingDevices devices;
    std::string audio_file = "audio.mp4";
    std::string transcript_file = "transcripts.json";
    std::uint32_t sample_rate = kRecordingSampleRate;
    std::string status = "recording";
};

// One segment of the kept transcript (the record the recording control also
// answers to the page): `id` is "seg_<sequence_id>".
using SavedSegment = records::SavedTranscriptSegment;

// "2025-03-04T09:15:02.125+00:00": the fraction only when not zero, with 3, 6
// or 9 digits.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

core::Json metadata_json(const RecordingMetadata& metadata);
// Segment keys in alphabetical order; `speaker_id` left out when absent;
// `confidence` widened from its 32-bit value (0.95 → 0.949999988079071).
core::Json transcripts_json(const std::vector<SavedSegment>& segments, const std::string& last_updated);

// The pretty text of both files.
std::string meeting_file_text(const core::Json& value);

}  // namespace velmaris::audio
