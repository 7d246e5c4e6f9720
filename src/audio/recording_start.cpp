/*
 * Starts a recording for the page. It heals a stale capture claim, claims capture, writes the
 * meeting row (optionally filing it into a folder by tag) and builds a RecordingManager. It then
 * starts that manager with the named devices, or with the stored preferred devices when none are
 * named. Any failure after the row exists goes through cleanup_failed_start, which clears the
 * current meeting id and deletes the row on the runtime. On success, the manager goes into the
 * shared slot before the recording flags are set and the claim is committed. Then the device
 * watchdog and the transcription worker start, and recording-started is emitted.
 */
#include "audio/recording_start.hpp"

#include <chrono>
#include <ctime>

#include "audio/device_recovery_task.hpp"
#include "audio/devices/discovery.hpp"
#include "audio/recording_events.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/recording_preferences.hpp"
#include "audio/transcription/worker.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/uuid.hpp"
#include "database/repositories/folder.hpp"
#include "database/repositories/meeting.hpp"
#include "framework/app.hpp"
#include "lib/database_access.hpp"
#include "tray/tray.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_commands";
using database::repositories::FolderRepository;
using database::repositories::MeetingsRepository;

// Three outcomes are logged apart: delete error, row deleted, and no such row. A missing pool
// skips the delete silently.
void cleanup_orphaned_meeting(framework::App& app, const std::string& meeting_id) {
    auto pool = shell::app_pool(app);
    if (!pool) return;
    auto deleted = MeetingsRepository::delete_meeting(*pool, meeting_id);
    if (!deleted)
        core::log::error(kTarget, "Failed to delete orphaned meeting {}: {}", meeting_id, deleted.error().text());
    else if (*deleted)
        core::log::info(kTarget, "🧹 Cleaned up orphaned meeting from DB: {}", meeting_id);
    else
        core::log::warn(kTarget, "Orphaned meeting not found in DB: {}", meeting_id);
}

// The undo of a start that failed after its row was written.
void cleanup_failed_start(framework::App& app, const std::optional<std::string>& meeting_id) {
    // The id is cleared at once; only the database delete is deferred, with the id copied into the
    // task and app captured by reference.
    set_current_meeting_id(std::nullopt);
    if (meeting_id) core::runtime().spawn([&app, id = *meeting_id] { cleanup_orphaned_meeting(app, id); });
}

// A claim left behind with nothing recording: the globals are cleared, and a
// manager still in the slot is stopped and saved, never just dropped.
void self_heal_stuck_claim(framework::App& app) {
    // Runs only when the claim is stuck; otherwise the start goes on untouched.
    if (!capture_claim_is_stuck()) return;
    core::log::warn(kTarget, "🩹 Stuck audio-capture claim with no active recording — self-healing before start");
    clear_recording_globals();
    std::unique_ptr<RecordingManager> leftover;
    {
        auto& slot = recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        // The manager is moved out under the slot lock; stopping and saving happen after the lock
        // is released.
        leftover = std::move(slot.manager);
    }
    if (!leftover) return;
    leftover->stop_streams_and_flush();
    // A failed save is reported by event only when the manager knows its meeting id; otherwise it
    // is silently dropped.
    if (auto saved = leftover->save_recording(app); !saved && leftover->meeting_id())
        emit_recording_save_failed(app, *leftover->meeting_id(), saved.error().message);
    leftover.reset();
    core::log::info(kTarget, "🩹 Dropped stuck recording manager during self-heal");
}

// Each failure here is logged and returns; the meeting stays created and the start carries on.
void file_into_folder(const shell::DatabasePool& pool, const std::string& meeting_id, const std::string& folder_id) {
    auto folder = FolderRepository::get_folder(pool, folder_id);
    if (!folder) {
        core::log::warn(kTarget, "Tag-at-create: folder lookup failed for meeting {}: {} (will fall back to bridge)",
                        meeting_id, folder.error().text());
        return;
    }
    if (!*folder) {
        core::log::warn(kTarget, "Tag-at-create: folder {} not found for meeting {} (will fall back to bridge)",
                        folder_id, meeting_id);
        return;
    }
    auto folders = FolderRepository::list_folders(pool);
    if (!folders) {
        core::log::warn(kTarget, "Tag-at-create: failed to list folders for meeting {}: {} (will fall back to bridge)",
                        meeting_id, folders.error().text());
        return;
    }
    std::vector<std::string> tags;
    // The tags of all folders are passed along with the chosen folder's tag.
    for (const auto& listed : *folders) tags.push_back(listed.tag);
    auto written = MeetingsRepository::update_tags(pool, meeting_id, tags, (*folder)->tag);
    if (!written)
        core::log::warn(kTarget, "Tag-at-create: failed to write folder tag for meeting {}: {} (will fall back to bridge)",
                        meeting_id, written.error().text());
    else if (!*written)
        core::log::warn(kTarget, "Tag-at-create: meeting {} not found after creation (will fall back to bridge)",
                        meeting_id);
    else
        core::log::info(kTarget, "🏷️  Tagged new meeting {} into folder {} (tag={}) at creation", meeting_id, folder_id,
                        (*folder)->tag);
}

core::Result<std::optional<AudioDevice>> parse_named_device(const std::optional<std::string>& name,
                                                            std::string_view role) {
    // An absent name means "no device", which is not an error.
    if (!name) return std::optional<AudioDevice>();
    auto parsed = devices::parse_device_name(*name);
    // For example, a bad mic name yields "Invalid microphone device '<name>': <reason>".
    if (!parsed) return core::fail(fmt::format("Invalid {} device '{}': {}", role, *name, parsed.error().message));
    return std::optional<AudioDevice>(std::move(*parsed));
}

void start_transcription_worker(const std::string& meeting_id, ChunkReceiver segments) {
    std::promise<void> finished;
    TranscriptionTask task{meeting_id, finished.get_future().share(), {}};
    // The promise is set only after the stub returns, so the shared future marks the worker's end.
    task.thread = std::thread([meeting_id, segments = std::move(segments), finished = std::move(finished)]() mutable {
        transcription::local_transcription_worker_stub(meeting_id, segments);
        finished.set_value();
    });
    auto& slot = transcription_task_slot();
    std::lock_guard lock(slot.mutex);
    // A worker still there belongs to an older recording: it ends on its own.
    if (slot.task && slot.task->thread.joinable()) slot.task->thread.detach();
    slot.task = std::move(task);
}

}  // namespace

// Uses local time, giving "Meeting YYYY-MM-DD_HH-MM-SS".
std::string generated_meeting_title() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return fmt::format("Meeting {}", text);
}

// Picks the largest unit the value reaches and trims trailing zeros. For example, 1,500,000 ns
// gives "1.5ms", and 2,000,000,000 ns gives "2.000000000", trimmed to "2s".
std::string duration_debug_form(std::chrono::nanoseconds duration) {
    const double ns = static_cast<double>(duration.count());
    const auto shortest = [](double value, std::string_view unit) {
        std::string text = fmt::format("{:.9f}", value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text + std::string(unit);
    };
    if (ns >= 1e9) return shortest(ns / 1e9, "s");
    if (ns >= 1e6) return shortest(ns / 1e6, "ms");
    if (ns >= 1e3) return shortest(ns / 1e3, "µs");
    return shortest(ns, "ns");
}

core::Result<RecordingStartResult> start_recording_with_devices_and_meeting(framework::App& app,
                                                                            RecordingStartRequest request) {
    core::log::info(kTarget, "Starting recording with specific devices: mic={}, system={}, meeting={}, folder={}",
                    debug_form(request.microphone), debug_form(request.system), debug_form(request.meeting_name),
                    debug_form(request.folder_id));
    // Healing runs before the claim, so a stale claim does not make claim_capture fail.
    self_heal_stuck_claim(app);
    // The claim stays uncommitted until every failure path has passed.
    auto guard = VEL_TRY(claim_capture());

    core::log::info(kTarget, "☁️ Cloud transcription mode — skipping local model validation");
    const std::string title = request.meeting_name ? *request.meeting_name : generated_meeting_title();

    core::log::info(kTarget, "📝 Creating meeting in database...");
    auto pool = shell::app_pool(app);
    if (!pool) return core::fail("Failed to access app state");
    const std::string meeting_id = "meeting-" + core::new_uuid_v4();
    // A failed insert returns before the current meeting id is set, so nothing needs undoing.
    if (auto created = MeetingsRepository::create_meeting(*pool, meeting_id, title, std::nullopt,
                                                          request.is_private.value_or(false));
        !created)
        return core::fail(fmt::format("Failed to create meeting in database: {}", created.error().text()));
    core::log::info(kTarget, "✅ Meeting created in DB with id: {}", meeting_id);

    // Filing failures are only logged; they never fail the start.
    if (request.folder_id) file_into_folder(*pool, meeting_id, *request.folder_id);

    set_current_meeting_id(meeting_id);
    core::log::info(kTarget, "📝 Set CURRENT_MEETING_ID: {}", meeting_id);

    // Device names are parsed only after the row exists, so a bad name goes through
    // cleanup_failed_start.
    auto microphone = parse_named_device(request.microphone, "microphone");
    if (!microphone) {
        cleanup_failed_start(app, meeting_id);
        return core::fail(microphone.error());
    }
    auto system = parse_named_device(request.system, "system");
    if (!system) {
        cleanup_failed_start(app, meeting_id);
        return core::fail(system.error());
    }
    core::log::info(kTarget, "🚀 Starting async recording initialization with custom devices");

    // Recordings go to the stored folder when one is set, else to the default folder.
    auto manager = std::make_unique<RecordingManager>(RecordingManager::Options{.recordings_folder = current_recordings_folder(app)});
    manager->saver().set_meeting_name(title);
    manager->set_meeting_id(meeting_id);
    manager->saver().set_save_failed_reporter(
        [&app, meeting_id](const std::string& error) { emit_recording_save_failed(app, meeting_id, error); });
    manager->state()->set_error_callback(make_recording_error_handler(app, meeting_id));

    const auto started_at = std::chrono::steady_clock::now();
    PreferredDevices preferred;
    // Stored preferences are used only when neither device is named; without stored preferences
    // the defaults are empty.
    if (!*microphone && !*system) {
        if (auto stored = stored_recording_preferences(*pool))
            preferred = {stored->preferred_mic_device, stored->preferred_system_device};
    }
    auto transcription = (*microphone || *system) ? manager->start(std::move(*microphone), std::move(*system))
                                                  : manager->start_with_default_devices(preferred);
    const auto elapsed = std::chrono::steady_clock::now() - started_at;
    if (!transcription) {
        core::log::error(kTarget, "❌ start_recording failed after {} for meeting {}: {}", duration_debug_form(elapsed),
                         meeting_id, transcription.error().message);
        cleanup_failed_start(app, meeting_id);
        // The manager is destroyed here, before it ever reaches the shared slot.
        manager.reset();
        return core::fail(transcription.error().prefixed("Failed to start recording: "));
    }
    if (elapsed < std::chrono::seconds(20))
        core::log::info(kTarget, "⏱️  start_recording completed in {}", duration_debug_form(elapsed));
    else
        core::log::warn(kTarget, "🐌 start_recording took {} for meeting {} — the UI abandons the start at 30s",
                        duration_debug_form(elapsed), meeting_id);

    // The folder path is saved only when the saver managed to set up a folder; a failed write only
    // warns.
    if (auto folder = manager->saver().meeting_folder()) {
        const std::string text = folder->string();
        if (auto stored = MeetingsRepository::update_folder_path(*pool, meeting_id, text); !stored)
            core::log::warn(kTarget, "Failed to persist folder_path to DB: {}", stored.error().text());
        else
            core::log::info(kTarget, "✅ Persisted folder_path to DB: {}", text);
    }

    // These are taken before the manager is moved into the slot, while it is still owned here.
    auto device_events = manager->take_device_event_receiver();
    auto recording_state = manager->state();
    {
        auto& slot = recording_manager_slot();
        std::unique_ptr<RecordingManager> replaced;
        std::lock_guard lock(slot.mutex);
        // replaced is declared before the lock, so any previous manager is destroyed after the
        // slot mutex is released.
        replaced = std::exchange(slot.manager, std::move(manager));
    }

    core::log::info(kTarget,
                    "🔍 Setting IS_RECORDING to true, committing IS_AUDIO_CAPTURE_ACTIVE claim, resetting "
                    "SPEECH_DETECTED_EMITTED");
    // The flags are set only after the manager is in the slot, so anything that sees IS_RECORDING
    // can find the manager.
    is_recording_flag().store(true);
    paused_flag().store(false);
    guard.commit();
    speech_detected_emitted().store(0, std::memory_order_relaxed);

    if (device_events)
        spawn_device_recovery_watchdog(app, meeting_id, std::move(*device_events), std::move(recording_state));
    else
        core::log::warn(kTarget, "Device event receiver unavailable — device recovery task not started");
    // The transcription receiver from start moves to the worker thread; the result is not used
    // again.
    start_transcription_worker(meeting_id, std::move(*transcription));
    register_transcript_listener_once(app);

    RecordingStartResult result{meeting_id, title};
    // The same meeting_id and title are returned to the caller.
    if (auto emitted = app.events().emit("recording-started", result); !emitted)
        core::log::warn(kTarget, "Failed to emit recording-started: {}", emitted.error().message);
    tray::schedule_tray_refresh(app);
    core::log::info(kTarget, "✅ Recording started successfully. meeting_id={}, meeting_title={}", meeting_id, title);
    return result;
}

}  // namespace velmaris::audio
