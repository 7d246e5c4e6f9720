/*
 * Connects the recording commands to the command registry, and registration stops at the first
 * attach that fails. All three start forms go through start_recording_with_devices_and_meeting.
 * Stop checks the save path and prepares its directory before calling stop_recording. The other
 * commands read the shared flags or call the status, pause, reset and repair functions. The save
 * path is kept inside the current recordings folder by save_path_allowed, which compares the
 * canonical path component by component.
 */
#include "audio/recording_commands.hpp"

#include "audio/playback_monitor.hpp"
#include "audio/recording_folders.hpp"
#include "audio/recording_preferences.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_pause.hpp"
#include "audio/recording_repair.hpp"
#include "audio/recording_start.hpp"
#include "audio/recording_status.hpp"
#include "audio/recording_stop.hpp"
#include "core/log.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "lib/database_access.hpp"
#include "notifications/manager.hpp"

namespace velmaris::audio {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = "app_lib::audio::recording_commands";
constexpr std::string_view kAppTarget = "app_lib";

// Renders as "Some(true)" or "None", so these log lines match the debug_form output for strings.
std::string debug_bool(const std::optional<bool>& value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

core::Result<RecordingStartRequest> read_start_request(framework::Invocation& inv, bool with_meeting) {
    RecordingStartRequest request;
    request.microphone = VEL_TRY(inv.optional_arg<std::string>("micDeviceName"));
    request.system = VEL_TRY(inv.optional_arg<std::string>("systemDeviceName"));
    // Only the meeting form reads the name, privacy and folder; the devices-only form leaves them
    // unset.
    if (with_meeting) {
        request.meeting_name = VEL_TRY(inv.optional_arg<std::string>("meetingName"));
        request.is_private = VEL_TRY(inv.optional_arg<bool>("isPrivate"));
        request.folder_id = VEL_TRY(inv.optional_arg<std::string>("folderId"));
    }
    return request;
}

// Shared by the two device start forms; unlike start_recording_command, it returns the start's
// error without a prefix.
core::Result<RecordingStartResult> start_through_command(framework::App& app, RecordingStartRequest request) {
    core::log::info(kTarget,
                    "🚀 CALLED start_recording_with_devices_and_meeting - Mic: {}, System: {}, Meeting: {}, Private: {}, "
                    "Folder: {}",
                    debug_form(request.microphone), debug_form(request.system), debug_form(request.meeting_name),
                    debug_bool(request.is_private), debug_form(request.folder_id));
    auto started = start_recording_with_devices_and_meeting(app, std::move(request));
    if (!started) {
        core::log::error(kTarget, "❌ Recording start through the command failed: {}", started.error().message);
        return started;
    }
    core::log::info(kTarget, "✅ Recording started through the command. meeting_id={}", started->meeting_id);
    return started;
}

// Reads its own arguments instead of using read_start_request because it takes a meeting name but
// no privacy or folder, and it prefixes any failure with "Failed to start recording: ".
core::Result<RecordingStartResult> start_recording_command(framework::Invocation& inv) {
    RecordingStartRequest request;
    request.microphone = VEL_TRY(inv.optional_arg<std::string>("micDeviceName"));
    request.system = VEL_TRY(inv.optional_arg<std::string>("systemDeviceName"));
    request.meeting_name = VEL_TRY(inv.optional_arg<std::string>("meetingName"));
    core::log::info(kAppTarget, "🔥 CALLED start_recording with meeting: {}", debug_form(request.meeting_name));
    core::log::info(kAppTarget, "📋 Backend received parameters - mic: {}, system: {}, meeting: {}",
                    debug_form(request.microphone), debug_form(request.system), debug_form(request.meeting_name));
    auto started = start_recording_with_devices_and_meeting(inv.app(), std::move(request));
    if (!started) {
        core::log::error(kAppTarget, "Failed to start audio recording: {}", started.error().message);
        return core::fail(started.error().prefixed("Failed to start recording: "));
    }
    core::log::info(kAppTarget, "Recording started successfully. meeting_id={}, meeting_title={}", started->meeting_id,
                    started->meeting_title);
    return started;
}

core::Status stop_recording_command(framework::Invocation& inv) {
    const auto args = VEL_TRY(inv.arg<RecordingArgs>("args"));
    core::log::info(kTarget, "Attempting to stop recording...");
    const fs::path save_path(args.save_path);
    // An empty save path skips both the check and the directory creation and is passed to
    // stop_recording unchanged.
    if (!args.save_path.empty()) {
        const auto recordings = current_recordings_folder(inv.app());
        // Checked before any directory is created, so a refused path leaves nothing on disk.
        if (!save_path_allowed(save_path, recordings)) {
            const auto message = "Failed to create save directory: the save path is outside the recordings folder";
            core::log::error(kTarget, "{}", message);
            return core::fail(message);
        }
        const auto parent = save_path.parent_path();
        std::error_code ec;
        // If the exists check itself fails, it counts as missing, and the creation attempt decides
        // the outcome.
        if (!parent.empty() && !fs::exists(parent, ec)) {
            core::log::info(kTarget, "Creating directory: \"{}\"", parent.string());
            if (fs::create_directories(parent, ec); ec) {
                const auto message = "Failed to create save directory: " + ec.message();
                core::log::error(kTarget, "{}", message);
                return core::fail(message);
            }
        }
    }
    if (auto stopped = stop_recording(inv.app(), args.save_path); !stopped) {
        core::log::error(kTarget, "Failed to stop audio recording: {}", stopped.error().message);
        return core::fail(stopped.error().prefixed("Failed to stop recording: "));
    }
    // The stop notification is announced only after stop_recording succeeds.
    notifications::announce_recording_stopped(inv.app());
    return core::ok();
}

}  // namespace

// Compares whole path components, not string prefixes. Example: with recordings /home/u/Rec, the
// path /home/u/Rec/m/a.mp4 is allowed, while /home/u/Rec2/a.mp4 differs at "Rec2" and is refused.
// weakly_canonical resolves ".." in the existing part, so /home/u/Rec/../x is refused.
bool save_path_allowed(const fs::path& save_path, const fs::path& recordings) {
    if (save_path.empty()) return true;
    std::error_code ec;
    const auto base = fs::weakly_canonical(recordings, ec);
    // Any filesystem error refuses the path rather than allowing it.
    if (ec) return false;
    // A relative save path is first made absolute against the current directory.
    const auto target = fs::weakly_canonical(fs::absolute(save_path, ec), ec);
    if (ec) return false;
    // Allowed when every base component matched; a target equal to the recordings folder itself
    // also passes.
    const auto [base_end, target_it] = std::mismatch(base.begin(), base.end(), target.begin(), target.end());
    return base_end == base.end();
}

core::Status attach_recording_commands(framework::CommandRegistry& registry) {
    using framework::Invocation;
    VEL_TRY_STATUS(registry.attach("start_recording", start_recording_command));
    VEL_TRY_STATUS(registry.attach("start_recording_with_devices_and_meeting",
                                   [](Invocation& inv) -> core::Result<RecordingStartResult> {
                                       return start_through_command(inv.app(), VEL_TRY(read_start_request(inv, true)));
                                   }));
    VEL_TRY_STATUS(registry.attach("start_recording_with_devices", [](Invocation& inv) -> core::Result<RecordingStartResult> {
        return start_through_command(inv.app(), VEL_TRY(read_start_request(inv, false)));
    }));
    VEL_TRY_STATUS(registry.attach("stop_recording", stop_recording_command));
    VEL_TRY_STATUS(registry.attach("pause_recording", [](Invocation& inv) { return pause_recording(inv.app()); }));
    VEL_TRY_STATUS(registry.attach("resume_recording", [](Invocation& inv) { return resume_recording(inv.app()); }));

    // These flags are read without a lock, so the answer can change right after it is returned.
    VEL_TRY_STATUS(registry.attach("is_recording",
                                   [](Invocation&) -> core::Result<bool> { return is_recording_flag().load(); }));
    VEL_TRY_STATUS(registry.attach("is_recording_paused",
                                   [](Invocation&) -> core::Result<bool> { return paused_flag().load(); }));
    VEL_TRY_STATUS(registry.attach("get_recording_state",
                                   [](Invocation&) -> core::Result<RecordingStatus> { return get_recording_state(); }));
    VEL_TRY_STATUS(registry.attach("get_recording_state_extended", [](Invocation&) -> core::Result<ExtendedRecordingStatus> {
        return get_recording_state_extended();
    }));
    VEL_TRY_STATUS(registry.attach("get_recording_meeting_name", [](Invocation&) -> core::Result<core::Json> {
        auto name = get_recording_meeting_name();
        // A missing value becomes JSON null rather than an error, here and in the two queries that
        // follow.
        return name ? core::Json(*name) : core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("get_meeting_folder_path", [](Invocation&) -> core::Result<core::Json> {
        auto path = get_meeting_folder_path();
        return path ? core::Json(*path) : core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("get_transcript_history", [](Invocation&) -> core::Result<std::vector<SavedTranscriptSegment>> {
        return get_transcript_history();
    }));
    VEL_TRY_STATUS(registry.attach("get_seconds_since_last_speech", [](Invocation&) -> core::Result<core::Json> {
        auto seconds = get_seconds_since_last_speech();
        return seconds ? core::Json(*seconds) : core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("get_active_audio_output", [](Invocation&) -> core::Result<AudioOutputInfo> {
        return get_active_audio_output(*current_backend());
    }));
    VEL_TRY_STATUS(registry.attach("reset_vad_state", [](Invocation&) -> core::Status {
        reset_vad_state();
        return core::ok();
    }));
    // Reports success as soon as request_force_reset returns; this command has no failure path.
    VEL_TRY_STATUS(registry.attach("force_reset_recording_state", [](Invocation& inv) -> core::Status {
        request_force_reset(inv.app());
        return core::ok();
    }));
    VEL_TRY_STATUS(registry.attach("repair_recording_blockers", [](Invocation& inv) -> core::Result<RepairReport> {
        // dryRun is required, so a missing argument fails the command before the pool is looked
        // up.
        const bool dry_run = VEL_TRY(inv.arg<bool>("dryRun"));
        auto pool = shell::app_pool(inv.app());
        // The repair is refused when the app's database pool cannot be reached.
        if (!pool) return core::fail("Failed to access app state");
        return repair_recording_blockers(inv.app(), *pool, dry_run);
    }));
    return core::ok();
}

}  // namespace velmaris::audio
