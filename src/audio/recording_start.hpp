// Starting a recording: claim the capture, write the meeting row (status
// "recording") and file it into its folder, build and start the recording
// manager, publish it in the recording globals, start the transcription
// worker and the transcript listener, and announce `recording-started`.
// Every failure between the claim and the commit gives the claim back; after
// the row exists it also removes the row (in the background).
#pragma once

#include <optional>
#include <string>

#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

struct RecordingStartRequest {
    std::optional<std::string> microphone;  // "Name (input)" / "Name (output)"
    std::optional<std::string> system;
    std::optional<std::string> meeting_name;
    std::optional<bool> is_private;
    std::optional<std::string> folder_id;
};

struct RecordingStartResult {
    std::string meeting_id;
    std::string meeting_title;
};

core::Result<RecordingStartResult> start_recording_with_devices_and_meeting(framework::App& app,
                                                                            RecordingStartRequest request);

// "Meeting 2025-03-14_09-30-05" in local time.
std::string generated_meeting_title();
// "2.5s", "850ms", "12µs".
std::string duration_debug_form(std::chrono::nanoseconds duration);

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::RecordingStartResult, "RecordingStartResult",
                    required("meeting_id", &S::meeting_id), required("meeting_title", &S::meeting_title));
