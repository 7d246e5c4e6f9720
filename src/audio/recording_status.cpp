/*
 * Answers the page's status queries from the recording globals and, under the manager slot's
 * mutex, from the installed RecordingManager. With no manager each query returns nullopt, an empty
 * list or default fields. reset_vad_state() sends a promise down the manager's reset channel and
 * waits briefly for it.
 */
#include "audio/recording_status.hpp"

#include <future>

#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// Runs f on the installed manager while holding the slot mutex, so stop_recording cannot take the
// manager out during the call; without one it returns a value-initialised result.
template <class F>
auto with_manager(F f) -> decltype(f(std::declval<RecordingManager&>())) {
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.manager) return {};
    return f(*slot.manager);
}

}  // namespace

// The flags and meeting id are read before the slot lock; without a manager, is_active stays false
// even if the flags say recording.
ExtendedRecordingStatus get_recording_state_extended() {
    ExtendedRecordingStatus status;
    status.is_recording = is_recording_flag().load();
    status.is_paused = paused_flag().load();
    status.meeting_id = current_meeting_id();
    auto& slot = recording_manager_slot();
    std::lock_guard lock(slot.mutex);
    if (!slot.manager) return status;
    const auto& state = *slot.manager->state();
    status.is_active = status.is_recording && !status.is_paused;
    status.recording_duration = state.seconds_since_start();
    status.active_duration = state.get_active_seconds();
    status.total_pause_duration = state.get_total_pause_seconds();
    status.current_pause_duration = state.get_current_pause_seconds();
    return status;
}

std::optional<std::string> get_recording_meeting_name() {
    return with_manager([](RecordingManager& manager) { return manager.saver().meeting_name(); });
}

std::optional<std::string> get_meeting_folder_path() {
    return with_manager([](RecordingManager& manager) -> std::optional<std::string> {
        if (auto folder = manager.saver().meeting_folder()) return folder->string();
        return std::nullopt;
    });
}

std::vector<SavedTranscriptSegment> get_transcript_history() {
    return with_manager([](RecordingManager& manager) { return manager.saver().get_transcript_segments(); });
}

// A stamp of 0 means no speech yet, and a clock behind the stamp gives 0. Example: stamp 5000 ms,
// clock 7500 ms → 2.5 s.
std::optional<double> get_seconds_since_last_speech() {
    const auto emitted = speech_detected_emitted().load();
    if (emitted == 0) return std::nullopt;
    const auto now = speech_clock_ms();
    return static_cast<double>(now > emitted ? now - emitted : 0) / 1000.0;
}

void reset_vad_state() {
    const auto sender = with_manager([](RecordingManager& manager) { return manager.vad_reset_sender(); });
    if (!sender.valid()) return;
    auto request = std::make_shared<std::promise<void>>();
    auto acknowledged = request->get_future();
    if (!sender.send(std::move(request))) return;
    switch (acknowledged.wait_for(std::chrono::milliseconds(200))) {
    case std::future_status::ready:
        try {
            acknowledged.get();
            core::log::info(kTarget, "🔄 VAD state reset confirmed");
        } catch (const std::future_error&) {
            core::log::warn(kTarget, "VAD reset ack dropped before reply");
        }
        break;
    default:
        core::log::warn(kTarget, "VAD reset timed out after 200ms — continuing");
        break;
    }
}

}  // namespace velmaris::audio
