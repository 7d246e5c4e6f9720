/*
 * Pause and resume share one path. It checks the flags, requires the meeting id, and changes the
 * manager under its slot lock. It then sets the paused flag, emits an event and schedules a tray
 * refresh.
 */
#include "audio/recording_pause.hpp"

#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"
#include "tray/tray.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

enum class Change { Pause, Resume };

core::Status change_pause(framework::App& app, Change change) {
    const bool pausing = change == Change::Pause;
    core::log::info(kTarget, "{}", pausing ? "Pausing recording" : "Resuming recording");
    if (pausing) {
        // Only a pause checks the recording flag; a resume relies on the paused flag alone.
        if (!is_recording_flag().load()) return core::fail("No recording is currently active");
        if (paused_flag().load()) return core::fail("Recording is already paused");
    } else if (!paused_flag().load()) {
        return core::fail("Recording is not paused");
    }
    auto meeting_id = require_current_meeting_id();
    // A set flag without an id means the globals disagree, so all of them are cleared before
    // failing.
    if (!meeting_id) {
        clear_recording_globals();
        return core::fail(meeting_id.error());
    }
    auto& slot = recording_manager_slot();
    // The lock is held through the manager call and the flag store. The flag changes only after
    // the manager succeeded, so a failed call leaves it as it was.
    std::lock_guard lock(slot.mutex);
    if (!slot.manager) return core::fail("No recording manager found");
    VEL_TRY_STATUS(pausing ? slot.manager->pause() : slot.manager->resume());
    paused_flag().store(pausing);
    const auto event = pausing ? "recording-paused" : "recording-resumed";
    // An emit failure is only logged; the pause or resume has already taken effect.
    if (auto emitted = app.events().emit(event, core::Json{{"meeting_id", *meeting_id}}); !emitted)
        core::log::warn(kTarget, "Failed to emit {}: {}", event, emitted.error().message);
    tray::schedule_tray_refresh(app);
    core::log::info(kTarget, "{} successfully. meeting_id={}", pausing ? "Recording paused" : "Recording resumed",
                    *meeting_id);
    return core::ok();
}

}  // namespace

core::Status pause_recording(framework::App& app) { return change_pause(app, Change::Pause); }
core::Status resume_recording(framework::App& app) { return change_pause(app, Change::Resume); }

}  // namespace velmaris::audio
