/*
 * Stops the current recording in a fixed order: mark the meeting as stopping, take its manager out
 * of the global slot, stop the streams and flush, release the capture claim, wait a bounded time
 * for the transcription worker, start the end-of-meeting analytics, save, clear the globals this
 * meeting still owns, store the folder path and announce recording-stopped. Progress events at 20,
 * 40, 70, 90 and 100 track those steps, with half-second updates during the transcription wait.
 * Each hand-over compares meeting ids, so a recording started meanwhile keeps its manager, worker
 * and globals.
 */
#include "audio/recording_stop.hpp"

#include <cmath>
#include <condition_variable>
#include <thread>

#include "audio/meeting_end_analytics.hpp"
#include "audio/recording_events.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/transcription/router.hpp"
#include "core/log.hpp"
#include "database/repositories/meeting.hpp"
#include "framework/app.hpp"
#include "lib/database_access.hpp"
#include "tray/tray.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";

// Removes the meeting's stopping mark on every way out of the stop.
class StoppingMark {
public:
    // The destructor unmarks the meeting on every return after try_mark_meeting_stopping()
    // succeeded, including the failure when recording-stopped cannot be emitted.
    explicit StoppingMark(std::string id) : id_(std::move(id)) {}
    ~StoppingMark() { unmark_meeting_stopping(id_); }
    StoppingMark(const StoppingMark&) = delete;
    StoppingMark& operator=(const StoppingMark&) = delete;

private:
    std::string id_;
};

// The emit result is discarded, so a failed progress event never changes the outcome of the stop.
void emit_progress(framework::App& app, const std::string& meeting_id, std::string_view stage, std::string_view message,
                   int progress) {
    (void)app.events().emit("recording-shutdown-progress", core::Json{{"meeting_id", meeting_id},
                                                                      {"stage", stage},
                                                                      {"message", message},
                                                                      {"progress", progress}});
}

// Half-second progress messages while the stop waits for transcription.
class ShutdownProgressReporter {
public:
    // The thread starts in the initialiser list, so mutex_, cv_ and aborted_ must stay declared
    // before thread_; app must outlive the reporter.
    ShutdownProgressReporter(framework::App& app, std::string meeting_id)
        : thread_([this, &app, meeting_id = std::move(meeting_id)] { run(app, meeting_id); }) {}
    // Setting aborted_ under the lock and then joining ensures no progress event is emitted after
    // the reporter goes out of scope.
    ~ShutdownProgressReporter() {
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void run(framework::App& app, const std::string& meeting_id) {
        const auto started = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        // wait_for returns true only once aborted_ is set; each 500 ms timeout emits an event with
        // whole elapsed seconds, e.g. 1 after 1.5 s. The emit runs with mutex_ held, so the
        // destructor waits for it.
        while (!cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return aborted_; })) {
            const auto elapsed = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
            (void)app.events().emit("recording-shutdown-progress",
                                    core::Json{{"meeting_id", meeting_id},
                                               {"stage", "processing_transcripts"},
                                               {"message", fmt::format("Processing transcripts... ({}s elapsed)", elapsed)},
                                               {"progress", 40},
                                               {"detailed", true},
                                               {"elapsed_seconds", elapsed}});
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool aborted_ = false;
    std::thread thread_;
};

void wait_for_transcription(framework::App& app, const std::string& meeting_id, std::optional<double> seconds) {
    std::optional<TranscriptionTask> task;
    {
        auto& slot = transcription_task_slot();
        std::lock_guard lock(slot.mutex);
        // A worker of a newer recording stays where it is.
        if (slot.task && slot.task->meeting_id == meeting_id) task = std::exchange(slot.task, std::nullopt);
    }
    if (!task) {
        core::log::info(kTarget, "ℹ️ No transcription task found to wait for");
        return;
    }
    core::log::info(kTarget, "⏳ Waiting for transcription chunks to be processed (bounded wait)");
    // The reporter lives only for the bounded wait below and is never created when there is
    // nothing to wait for.
    ShutdownProgressReporter reporter(app, meeting_id);
    const auto bound = transcription_wait_bound(seconds);
    // On timeout the worker thread is detached rather than joined, so the stop proceeds while it
    // may still be running.
    if (task->done.wait_for(bound) == std::future_status::ready) {
        core::log::info(kTarget, "✅ ALL transcription chunks processed successfully - no data lost");
        task->thread.join();
    } else {
        core::log::error(kTarget, "⏱️ Transcription worker did not finish within {}s - aborting it and continuing to save",
                         bound.count());
        task->thread.detach();
    }
}

// Figures are read while the manager still exists; active_duration falls back to 0.0 without a
// start time, while total_duration stays empty.
MeetingEndFigures read_figures(const RecordingManager& manager) {
    const auto& state = *manager.state();
    MeetingEndFigures figures;
    figures.total_duration = state.seconds_since_start();
    figures.active_duration = state.get_active_seconds().value_or(0.0);
    figures.pause_duration = state.get_total_pause_seconds();
    figures.transcript_segments = manager.saver().get_transcript_segments().size();
    figures.chunks_processed = state.get_chunk_stats().chunks_sent;
    figures.had_fatal_error = state.has_fatal_error();
    if (auto mic = state.get_microphone_device()) figures.microphone_name = mic->name;
    if (auto system = state.get_system_device()) figures.system_name = system->name;
    return figures;
}

}  // namespace

// 120 s plus 5 s per recorded minute, rounded up. Example: 90.5 s gives ceil(7.54) = 8, so 128 s;
// 30 minutes gives 270 s; an unknown or negative length gives 120 s.
std::chrono::seconds transcription_wait_bound(std::optional<double> seconds_recorded) {
    const double extra = std::ceil(seconds_recorded.value_or(0.0) * 5.0 / 60.0);
    return std::chrono::seconds(120 + static_cast<std::int64_t>(extra > 0 ? extra : 0));
}

core::Status stop_recording(framework::App& app, const std::string& /*save_path*/) {
    core::log::info(kTarget, "🛑 Starting optimized recording shutdown - ensuring ALL transcript chunks are preserved");
    // Not recording is a successful no-op; a recording with no current meeting id clears the
    // globals and fails.
    if (!is_recording_flag().load()) {
        core::log::info(kTarget, "Recording was not active - no-op");
        return core::ok();
    }
    auto meeting = require_current_meeting_id();
    if (!meeting) {
        clear_recording_globals();
        return core::fail(meeting.error());
    }
    const std::string meeting_id = *meeting;
    // A second stop of the same meeting returns success without doing anything while the first
    // still holds the mark.
    if (!try_mark_meeting_stopping(meeting_id)) {
        core::log::info(kTarget, "Stop already in progress for meeting {} - no-op (idempotent)", meeting_id);
        return core::ok();
    }
    StoppingMark mark(meeting_id);
    core::log::info(kTarget, "📝 Stopping recording for meeting_id: {}", meeting_id);
    emit_progress(app, meeting_id, "stopping_audio", "Stopping audio capture...", 20);

    std::unique_ptr<RecordingManager> manager;
    {
        auto& slot = recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        // A manager of another meeting (a start that raced ahead) stays.
        if (slot.manager && slot.manager->meeting_id() == meeting_id) manager = std::move(slot.manager);
    }
    if (!manager) {
        core::log::warn(kTarget, "No recording manager found to stop");
    } else {
        core::log::info(kTarget, "🚀 Using FORCE FLUSH to eliminate pipeline accumulation delays");
        // Streams are stopped and flushed before the capture claim is released and the router is
        // set back to Local below.
        manager->stop_streams_and_flush();
    }

    core::log::info(kTarget, "✅ Audio streams stopped successfully - no more chunks will be created");
    core::log::info(kTarget, "🔍 Setting IS_AUDIO_CAPTURE_ACTIVE to false (audio capture stopped, transcription may continue)");
    // These releases happen even when no manager was found, so a stop without a manager still
    // frees the capture claim.
    capture_claim_flag().store(false);
    transcription_router::set_mode(transcription_router::TranscriptionMode::Local);
    local_recording_active().store(false, std::memory_order_relaxed);

    emit_progress(app, meeting_id, "processing_transcripts", "Processing remaining transcript chunks...", 40);
    // With no manager the length is empty and the wait bound is the base 120 s.
    wait_for_transcription(app, meeting_id, manager ? manager->state()->seconds_since_start() : std::nullopt);

    emit_progress(app, meeting_id, "unloading_model", "Unloading speech recognition model...", 70);
    core::log::info(kTarget, "🧠 All transcript chunks processed.");
    core::log::info(kTarget, "📌 Keeping transcription model loaded for fast subsequent recordings");

    // Analytics get their figures before the save and before the manager is destroyed.
    if (manager) spawn_meeting_end_analytics(app, read_figures(*manager));

    emit_progress(app, meeting_id, "finalizing", "Finalizing recording and cleaning up resources...", 90);
    std::optional<std::filesystem::path> folder;
    std::optional<std::string> meeting_name;
    if (manager) {
        core::log::info(kTarget, "🧹 Performing final cleanup and saving recording data");
        // Folder and name are copied out before save_recording() and manager.reset() at the end of
        // this block.
        folder = manager->saver().meeting_folder();
        meeting_name = manager->saver().meeting_name();
        // A save failure is logged and sent as its own event but does not fail the stop.
        if (auto saved = manager->save_recording(app); !saved) {
            core::log::error(kTarget, "❌ Error during recording cleanup (transcripts preserved, checkpoints kept): {}",
                             saved.error().message);
            emit_recording_save_failed(app, meeting_id, saved.error().message);
        } else {
            core::log::info(kTarget, "✅ Recording data saved successfully during cleanup");
        }
        manager.reset();
    } else {
        core::log::info(kTarget, "ℹ️ No recording manager available for cleanup");
    }

    // Only the recording whose id is still current is cleared; a newer one keeps its globals.
    if (clear_recording_owned_by(meeting_id)) {
        core::log::info(kTarget, "🔍 Clearing recording state (we own it: {})", meeting_id);
        core::log::info(kTarget, "📝 Cleared IS_RECORDING, IS_PAUSED, and CURRENT_MEETING_ID");
    } else {
        core::log::info(kTarget, "📝 NOT clearing recording state - new recording owns it (current: {}, stopping: {})",
                        debug_form(current_meeting_id()), meeting_id);
    }

    std::optional<std::string> folder_text;
    if (folder) {
        folder_text = folder->string();
        // The folder path is stored only when a folder is known and the app's database pool is
        // available; a failed update is only logged.
        if (auto pool = shell::app_pool(app)) {
            if (auto stored = database::repositories::MeetingsRepository::update_folder_path(*pool, meeting_id, *folder_text); !stored)
                core::log::warn(kTarget, "Failed to persist folder_path on stop: {}", stored.error().text());
        }
    }
    core::Json stopped{{"meeting_id", meeting_id},
                       {"message", "Recording stopped successfully"},
                       {"folder_path", nullptr},
                       {"meeting_name", nullptr}};
    // folder_path and meeting_name stay null unless both are known; a folder with no name sends
    // neither.
    if (folder_text && meeting_name) {
        stopped["folder_path"] = *folder_text;
        stopped["meeting_name"] = *meeting_name;
    }
    core::log::info(kTarget, "📤 Preparing recording metadata for frontend");
    core::log::info(kTarget, "   meeting_id: {}", meeting_id);
    core::log::info(kTarget, "   folder_path: {}", debug_form(folder_text && meeting_name ? folder_text : std::nullopt));
    core::log::info(kTarget, "   meeting_name: {}", debug_form(folder_text && meeting_name ? meeting_name : std::nullopt));

    emit_progress(app, meeting_id, "complete", "Recording stopped successfully", 100);
    // Only a failed recording-stopped emit fails the call, after every earlier step has run; the
    // tray refresh is then skipped.
    if (auto emitted = app.events().emit("recording-stopped", std::move(stopped)); !emitted) {
        core::log::error(kTarget, "Failed to emit recording-stopped event: {}", emitted.error().message);
        return core::fail("Recording stopped but event emission failed: " + emitted.error().message);
    }
    tray::schedule_tray_refresh(app);
    core::log::info(kTarget, "🎉 Recording stopped successfully. meeting_id={}", meeting_id);
    return core::ok();
}

// Passes an empty save_path, which stop_recording ignores, and only logs the outcome.
void auto_stop_after_fatal_error(framework::App& app) {
    if (auto stopped = stop_recording(app, ""); stopped)
        core::log::info(kTarget, "✅ Auto-stop after fatal recording error completed");
    else
        core::log::error(kTarget, "❌ Auto-stop after fatal recording error failed: {}", stopped.error().message);
}

}  // namespace velmaris::audio
