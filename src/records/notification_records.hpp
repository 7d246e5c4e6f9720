// The user's notification settings (`notifications.json`), the auto-pause
// preferences, the dictation and telemetry status answers and the prompt
// cache. Settings files are written pretty (core::to_pretty_text of
// core::record::to_json); answers and stored preference values compactly.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::records {

// Per-kind switches. Every key is required when read; the values here are
// the defaults of a new settings file.
struct NotificationPreferences {
    bool show_recording_started = false;
    bool show_recording_stopped = false;
    bool show_recording_paused = true;
    bool show_recording_resumed = true;
    bool show_transcription_complete = true;
    bool show_meeting_reminders = true;
    bool show_system_errors = true;
    std::vector<std::uint64_t> meeting_reminder_minutes{15, 5};  // minutes before a meeting
};

// The content of `notifications.json`. The first nine keys are required when
// read; the last three default to true, "morning" and 30.
struct NotificationSettings {
    bool recording_notifications = true;
    bool time_based_reminders = true;
    bool meeting_reminders = true;
    bool respect_do_not_disturb = true;
    bool notification_sound = true;
    bool system_permission_granted = false;
    bool consent_given = false;
    bool manual_dnd_mode = false;
    NotificationPreferences notification_preferences;
    bool action_items_due_notifications = true;
    std::string action_items_reminder_time = "morning";
    std::uint64_t action_items_snooze_minutes = 30;

    // The settings used when no file exists.
    static NotificationSettings defaults() { return {}; }
};

// The local hour of the daily action-item reminder: "afternoon" 14,
// "at_due" 23, anything else 9.
int action_items_reminder_hour(std::string_view reminder_time);

// The preference `auto_pause_settings`; every field may be left out.
struct AutoPauseSettings {
    bool enabled = false;
    std::uint32_t timeout_minutes = 3;
    std::uint32_t paused_timeout_minutes = 30;
    bool use_app_heuristic = false;
};

// The preference `auto_pause_paused_state`; both fields required.
struct PausedState {
    std::string meeting_id;
    std::int64_t paused_at = 0;  // a time stamp given by the page
};

// Answer of dictation_get_config.
struct DictationStatus {
    bool enabled = false;
    bool available = false;
    DictationSettings settings;
    std::optional<WidgetPosition> widget_position;  // null when none is stored
    bool onboarding_completed = false;
};

// Answer of telemetry_get_status.
struct TelemetryStatus {
    bool enabled = false;
    std::string installation_id;
    bool include_debug_events = false;
    QueueStats queue_stats;
};

// The prompt cache: prompt key -> language code -> prompt text.
struct CachedPrompts {
    std::uint32_t cache_version = 0;
    std::string latest_version;
    std::string fetched_at;
    std::string latest_updated_at;
    std::map<std::string, std::map<std::string, std::string>> prompts;
};

// Reads the text of `prompts-cache.json`: the record under the top-level
// member "cachedPrompts", or the whole document when it has no such member.
core::Result<CachedPrompts> read_prompts_cache_file(std::string_view text);

}  // namespace velmaris::records

VEL_DESCRIBE_RECORD(velmaris::records::NotificationPreferences, "NotificationPreferences",
                    required("show_recording_started", &S::show_recording_started),
                    required("show_recording_stopped", &S::show_recording_stopped),
                    required("show_recording_paused", &S::show_recording_paused),
                    required("show_recording_resumed", &S::show_recording_resumed),
                    required("show_transcription_complete", &S::show_transcription_complete),
                    required("show_meeting_reminders", &S::show_meeting_reminders),
                    required("show_system_errors", &S::show_system_errors),
                    required("meeting_reminder_minutes", &S::meeting_reminder_minutes));
VEL_DESCRIBE_RECORD(velmaris::records::NotificationSettings, "NotificationSettings",
                    required("recording_notifications", &S::recording_notifications),
                    required("time_based_reminders", &S::time_based_reminders),
                    required("meeting_reminders", &S::meeting_reminders),
                    required("respect_do_not_disturb", &S::respect_do_not_disturb),
                    required("notification_sound", &S::notification_sound),
                    required("system_permission_granted", &S::system_permission_granted),
                    required("consent_given", &S::consent_given), required("manual_dnd_mode", &S::manual_dnd_mode),
                    required("notification_preferences", &S::notification_preferences),
                    defaulted("action_items_due_notifications", &S::action_items_due_notifications, true),
                    defaulted("action_items_reminder_time", &S::action_items_reminder_time,
                              std::string("morning")),
                    defaulted("action_items_snooze_minutes", &S::action_items_snooze_minutes,
                              std::uint64_t{30}));
VEL_DESCRIBE_RECORD(velmaris::records::AutoPauseSettings, "AutoPauseSettings", defaulted("enabled", &S::enabled),
                    defaulted("timeout_minutes", &S::timeout_minutes, std::uint32_t{3}),
                    defaulted("paused_timeout_minutes", &S::paused_timeout_minutes, std::uint32_t{30}),
                    defaulted("use_app_heuristic", &S::use_app_heuristic));
VEL_DESCRIBE_RECORD(velmaris::records::PausedState, "PausedState", required("meeting_id", &S::meeting_id),
                    required("paused_at", &S::paused_at));
VEL_DESCRIBE_RECORD(velmaris::records::DictationStatus, "DictationStatus", required("enabled", &S::enabled),
                    required("available", &S::available), required("settings", &S::settings),
                    optional("widget_position", &S::widget_position),
                    required("onboarding_completed", &S::onboarding_completed));
VEL_DESCRIBE_RECORD(velmaris::records::TelemetryStatus, "TelemetryStatus", required("enabled", &S::enabled),
                    required("installation_id", &S::installation_id),
                    required("include_debug_events", &S::include_debug_events),
                    required("queue_stats", &S::queue_stats));
VEL_DESCRIBE_RECORD(velmaris::records::CachedPrompts, "CachedPrompts", required("cacheVersion", &S::cache_version),
                    required("latestVersion", &S::latest_version), required("fetchedAt", &S::fetched_at),
                    required("latestUpdatedAt", &S::latest_updated_at), required("prompts", &S::prompts));
