// The shell's calls into subsystems that are built by later work: recording
// control, dictation, notifications, telemetry, the prompt cache, the
// template folder, action items, meeting detection and the database set-up.
//
// Each call is a named seam with a default that does nothing (or answers as
// the subsystem does when it has nothing to do: not recording, dictation
// off). The work that builds a subsystem fills its seam in default_seams();
// tests install their own fakes with ScopedSeams. docs/architecture.md lists
// every seam with its default.
//
// Thread-safety: seams() may be called from any thread; install_seams()
// replaces the whole set at once, so a caller sees either the old or the new.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/recording_globals.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/app.hpp"
#include "lib/database_access.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::notifications {
class NotificationManager;
}

namespace velmaris::shell {

// ---- records of the recording control, as the tray and the quit path read them ----
using RecordingStatus = audio::RecordingStatus;

// ---- records of dictation, as the tray reads and publishes them ----

using records::DictationErrorKind;
using records::DictationPhase;
using records::DictationState;

struct RecentDictation {
    std::string text;
    std::optional<std::string> app_name;  // the application that received it
    std::int64_t timestamp = 0;           // seconds since the Unix epoch
};

struct Seams {
    // Recording control.
    std::function<RecordingStatus()> get_recording_state;
    // The stop body with a `save_path`; succeeds without effect when nothing records.
    std::function<core::Status(framework::App&, const std::string& save_path)> stop_recording;
    std::function<core::Status(framework::App&)> pause_recording;
    std::function<core::Status(framework::App&)> resume_recording;
    // Whether the meeting's recording is being stopped (its last saves are still to come).
    std::function<bool(const std::string& meeting_id)> meeting_is_stopping;

    // Dictation.
    std::function<void(framework::App&)> dictation_init;
    std::function<bool()> dictation_enabled;                   // DICTATION_ENABLED
    std::function<std::int64_t()> dictation_paused_until;      // DICTATION_PAUSED_UNTIL, 0: no pause
    std::function<DictationState()> dictation_state;           // dictation::session::get_state
    std::function<std::optional<std::string>()> dictation_hotkey;
    std::function<std::vector<RecentDictation>()> recent_dictations;

    // Notifications.
    std::function<core::Result<std::shared_ptr<notifications::NotificationManager>>(framework::App&)>
        init_notification_manager;
    using NotificationManagerHandle = std::shared_ptr<notifications::NotificationManager>;
    std::function<core::Status(const NotificationManagerHandle&, bool consent)> set_notification_consent;
    std::function<core::Status(const NotificationManagerHandle&)> request_notification_permission;

    // Telemetry.
    std::function<void(const std::filesystem::path& app_data)> telemetry_settings_path;
    std::function<void(const std::filesystem::path& app_data)> telemetry_queue_path;
    std::function<core::Status(framework::App&)> init_telemetry;

    // Prompt cache and shipped templates folder.
    std::function<void(const std::filesystem::path&)> set_prompt_cache_path;
    std::function<void(const std::filesystem::path&)> set_bundled_templates_dir;

    // Action items.
    std::function<void(framework::App&)> start_action_items_scheduler;
    std::function<void(framework::App&, DatabasePool)> run_startup_daily_briefing;
    std::function<void(DatabasePool, framework::App&, std::string meeting_id)> run_extraction_job;

    // Meeting detection.
    std::function<void(framework::ManagedState&)> place_meeting_detection_state;
    std::function<void(framework::App&)> start_detection_on_launch;

    // The database set-up, which places AppState.
    std::function<core::Status(framework::App&)> initialize_database;
};

// Every seam with its default.
Seams default_seams();

// The seams in force (the defaults until something is installed).
std::shared_ptr<const Seams> seams();
// Replaces the seams in force; answers the previous set.
std::shared_ptr<const Seams> install_seams(Seams replacement);

// Installs a set for its lifetime (tests), then puts the previous one back.
class ScopedSeams {
public:
    explicit ScopedSeams(Seams replacement) : previous_(install_seams(std::move(replacement))) {}
    ~ScopedSeams();
    ScopedSeams(const ScopedSeams&) = delete;
    ScopedSeams& operator=(const ScopedSeams&) = delete;

private:
    std::shared_ptr<const Seams> previous_;
};

}  // namespace velmaris::shell
