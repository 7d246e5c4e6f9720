// Read-only views of the recording in progress for the page, and the
// speech-detection reset of its pipeline. None of them fails: without a
// recording they answer a neutral value.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/meeting_saver.hpp"
#include "core/record.hpp"

namespace velmaris::audio {

// Keys in byte order, as the page has always received them.
struct ExtendedRecordingStatus {
    std::optional<double> active_duration;
    std::optional<double> current_pause_duration;
    bool is_active = false;
    bool is_paused = false;
    bool is_recording = false;
    std::optional<std::string> meeting_id;
    std::optional<double> recording_duration;
    double total_pause_duration = 0;
};

ExtendedRecordingStatus get_recording_state_extended();
std::optional<std::string> get_recording_meeting_name();
std::optional<std::string> get_meeting_folder_path();
std::vector<SavedTranscriptSegment> get_transcript_history();
std::optional<double> get_seconds_since_last_speech();
// Asks the pipeline to reset and waits at most 200 ms for its answer.
void reset_vad_state();

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::ExtendedRecordingStatus, "ExtendedRecordingStatus",
                    optional("active_duration", &S::active_duration),
                    optional("current_pause_duration", &S::current_pause_duration),
                    required("is_active", &S::is_active), required("is_paused", &S::is_paused),
                    required("is_recording", &S::is_recording), optional("meeting_id", &S::meeting_id),
                    optional("recording_duration", &S::recording_duration),
                    required("total_pause_duration", &S::total_pause_duration));
