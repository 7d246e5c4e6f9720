/*
 * Turns audio errors and transcript updates into page events and saved segments. An error callback
 * built for one meeting sends each error either to a recording-error event followed by an
 * automatic stop on a runtime task, or to a recording-warning while recording continues. The
 * transcript listener is registered once per application through a marker type in managed state.
 * It parses each transcript-update payload and, under the manager slot's mutex, adds a segment
 * only when the manager's meeting matches the update's meeting.
 */
#include "audio/recording_events.hpp"


#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/recording_stop.hpp"
#include "cloud_streaming/transcript_update.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/unicode.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// Its presence in the application's managed state marks the listener as
// registered: placing it succeeds exactly once per application.
struct TranscriptListenerRegistered {};

// The first `count` characters (not bytes).
std::string_view first_chars(std::string_view text, std::size_t count) {
    // Steps one code point at a time. Example: "héllo" with count 2 stops after "é" at byte offset
    // 3, so a multi-byte character is never split; text shorter than count is returned whole.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < count && offset < text.size(); ++i) (void)core::unicode::next_code_point(text, offset);
    return text.substr(0, offset);
}

}  // namespace

std::string_view audio_error_message(AudioErrorKind kind) {
    switch (kind) {
    case AudioErrorKind::DeviceDisconnected: return "Audio device was disconnected";
    case AudioErrorKind::StreamFailed: return "Audio stream encountered an error";
    case AudioErrorKind::ProcessingFailed: return "Audio processing failed";
    case AudioErrorKind::TranscriptionFailed: return "Speech transcription failed";
    case AudioErrorKind::ChannelClosed: return "Audio channel was closed unexpectedly";
    case AudioErrorKind::InitializationFailed: return "Failed to initialize audio system";
    case AudioErrorKind::ConfigurationError: return "Audio configuration error";
    case AudioErrorKind::PermissionDenied: return "Microphone permission denied";
    case AudioErrorKind::BufferOverflow: return "Audio buffer overflow";
    case AudioErrorKind::SampleRateUnsupported: return "Audio sample rate not supported";
    }
    // Reached only for a value outside the listed kinds, which gets the stream-failure text.
    return "Audio stream encountered an error";
}

void handle_recording_error_event(framework::App& app, const std::string& meeting_id, AudioErrorKind kind, bool fatal) {
    const std::string message(audio_error_message(kind));
    if (fatal) {
        core::log::error(kTarget, "🛑 Fatal recording error for meeting {} — emitting recording-error and initiating full "
                                  "auto-stop teardown", meeting_id);
        (void)app.events().emit("recording-error", core::Json{{"meeting_id", meeting_id}, {"error", message}, {"fatal", true}});
        // The stop runs on a spawned task so the caller returns without waiting for teardown; app
        // is captured by reference and must outlive the task.
        core::runtime().spawn([&app] { auto_stop_after_fatal_error(app); });
        return;
    }
    core::log::warn(kTarget, "⚠️ Recoverable recording error for meeting {}: {} — recording continues", meeting_id,
                    audio_error_kind_name(kind));
    emit_recording_warning(app, meeting_id, message);
}

void emit_recording_warning(framework::App& app, const std::string& meeting_id, const std::string& message) {
    (void)app.events().emit("recording-warning",
                            core::Json{{"meeting_id", meeting_id}, {"error", message}, {"recoverable", true}});
}

AudioErrorCallback make_recording_error_handler(framework::App& app, std::string meeting_id) {
    // The meeting id is moved into the callback, so errors are reported for the meeting the
    // callback was made for, even after another recording starts.
    return [&app, meeting_id = std::move(meeting_id)](AudioErrorKind kind, bool fatal) {
        handle_recording_error_event(app, meeting_id, kind, fatal);
    };
}

void emit_recording_save_failed(framework::App& app, const std::string& meeting_id, const std::string& error) {
    (void)app.events().emit("recording-save-failed", core::Json{{"meeting_id", meeting_id}, {"error", error}});
}

void register_transcript_listener_once(framework::App& app) {
    // manage fails when the marker type is already present, so later calls return before listening
    // again, which keeps one listener per application.
    if (!app.state().manage(std::make_shared<TranscriptListenerRegistered>())) return;
    core::log::info(kTarget, "🔧 Registering global transcript-update event listener (once per process)...");
    app.events().listen("transcript-update", transcript_update_listener);
    core::log::info(kTarget, "✅ Transcript-update event listener registered for history persistence");
}

void transcript_update_listener(const framework::Event& event) {
    // Dumped once, both for logging its length and for logging the raw text if parsing fails.
    const std::string payload = event.payload.dump();
    core::log::info(kTarget, "📩 [Backend Listener] Received transcript-update event, payload length: {}", payload.size());
    auto update = core::record::from_json<cloud_streaming::TranscriptUpdate>(event.payload);
    if (!update) {
        core::log::error(kTarget, "❌ [Backend Listener] Failed to parse transcript-update payload: {}",
                         update.error().message);
        core::log::error(kTarget, "❌ [Backend Listener] Raw payload: {}", payload);
        return;
    }
    core::log::info(kTarget, "📝 [Backend Listener] Parsed transcript: '{}' (seq: {})",
                    first_chars(update->text, 50), update->sequence_id);
    // The id comes from the sequence: sequence 7 gives "seg_7", so two updates with the same
    // sequence produce the same id.
    SavedTranscriptSegment segment{.id = fmt::format("seg_{}", update->sequence_id),
                                   .text = update->text,
                                   .audio_start_time = update->audio_start_time,
                                   .audio_end_time = update->audio_end_time,
                                   .duration = update->duration,
                                   .display_time = update->timestamp,
                                   .confidence = update->confidence,
                                   .sequence_id = update->sequence_id,
                                   .speaker_id = update->speaker_id};
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    // With no manager, the segment is dropped after a warning.
    if (!slot.manager) {
        core::log::warn(kTarget, "⚠️ [Backend Listener] No recording manager available to save segment");
        return;
    }
    // A late update from an earlier meeting fails this match and is dropped instead of landing in
    // the current recording's transcript.
    if (slot.manager->meeting_id() == update->meeting_id) {
        slot.manager->saver().add_transcript_segment(std::move(segment));
        core::log::info(kTarget, "✅ [Backend Listener] Saved transcript segment to manager");
        return;
    }
    core::log::warn(kTarget,
                    "⚠️ [Backend Listener] Dropping transcript segment for meeting {} — current manager owns {} (late "
                    "segment from a previous recording?)",
                    update->meeting_id, debug_form(slot.manager->meeting_id()));
}

}  // namespace velmaris::audio
