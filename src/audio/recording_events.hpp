// How a running recording talks to the page besides its start and stop: the
// audio error handler (warning or error event, the automatic stop after a
// fatal error), the save-failure report and the native listener that keeps
// the live transcript of the meeting being recorded.
#pragma once

#include <string>
#include <string_view>

#include "audio/audio_error.hpp"
#include "audio/recording_state.hpp"
#include "framework/event_bus.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

// The page's text of each kind ("Microphone permission denied", …).
std::string_view audio_error_message(AudioErrorKind kind);

// `recording-error` (fatal, then the automatic stop) or `recording-warning`.
void handle_recording_error_event(framework::App& app, const std::string& meeting_id, AudioErrorKind kind, bool fatal);
AudioErrorCallback make_recording_error_handler(framework::App& app, std::string meeting_id);

// `recording-warning` (recoverable) with the meeting and the message; emit failures are ignored.
void emit_recording_warning(framework::App& app, const std::string& meeting_id, const std::string& message);
// `recording-save-failed` with the meeting and the error; emit failures are ignored.
void emit_recording_save_failed(framework::App& app, const std::string& meeting_id, const std::string& error);

// Registers the `transcript-update` listener, once per application.
void register_transcript_listener_once(framework::App& app);
// Hands the update's segment to the saver of the recording of its meeting.
void transcript_update_listener(const framework::Event& event);

}  // namespace velmaris::audio
