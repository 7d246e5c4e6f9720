// Stopping the running recording, in a fixed order: mark the meeting as
// stopping (a second stop of it returns at once), take the manager out of
// its slot, stop the streams and flush the pipeline, release the capture
// claim (a new recording may start from here on), wait a bounded time for
// the transcription worker, start the meeting-end analytics, save, clear
// the globals only while they still name this meeting, store the folder
// path and announce `recording-stopped`. A failed save is reported with
// `recording-save-failed` and the stop still completes.
#pragma once

#include <chrono>
#include <string>

#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

// The argument of the page's stop command.
struct RecordingArgs {
    std::string save_path;
};

// Succeeds without effect when nothing records or the meeting's stop runs.
// `save_path` is not read: the saver decides where the recording goes.
core::Status stop_recording(framework::App& app, const std::string& save_path);

// The stop after a fatal audio error, logged either way.
void auto_stop_after_fatal_error(framework::App& app);

// 120 s plus 5 s per started minute recorded.
std::chrono::seconds transcription_wait_bound(std::optional<double> seconds_recorded);

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::RecordingArgs, "RecordingArgs", required("save_path", &S::save_path));
