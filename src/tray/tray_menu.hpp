// The tray menu as plain data, built whole from a snapshot of the recording
// and dictation state. Pure: no clock, no globals, so every layout can be
// checked without a desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/tray.hpp"
#include "lib/seams.hpp"

namespace velmaris::tray {

// Only Stopped, Recording and Paused come from the real state; the others
// are shown by the tray itself while one of its commands runs.
enum class TrayRecordingState { Stopped, Starting, Recording, Pausing, Paused, Resuming, Stopping };

// "Stopped", "Starting", … as the log lines print them.
std::string_view state_name(TrayRecordingState state);

namespace item {
inline constexpr const char* kToggleRecording = "toggle_recording";
inline constexpr const char* kPauseRecording = "pause_recording";
inline constexpr const char* kResumeRecording = "resume_recording";
inline constexpr const char* kStopRecording = "stop_recording";
inline constexpr const char* kOpenWindow = "open_window";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kQuit = "quit";
inline constexpr const char* kDictationToggle = "dictation_toggle";
inline constexpr const char* kDictationSettings = "dictation_settings";
inline constexpr const char* kDictationPause = "dictation_pause_1h";
inline constexpr const char* kDictationResume = "dictation_resume";
}  // namespace item

struct DictationSnapshot {
    bool enabled = false;            // the dictation runtime runs
    std::int64_t paused_until = 0;   // seconds since the Unix epoch; 0: no pause
    shell::DictationState state;
    std::optional<std::string> hotkey;
    std::vector<shell::RecentDictation> recent;  // newest first
};

struct MenuSnapshot {
    TrayRecordingState recording = TrayRecordingState::Stopped;
    DictationSnapshot dictation;
    std::int64_t now = 0;  // seconds since the Unix epoch, 0 before it
};

// A pause counts while its deadline is set and still ahead.
bool dictation_paused(std::int64_t paused_until, std::int64_t now);

framework::Menu build_menu_from(const MenuSnapshot& snapshot);

// The first 42 characters (Unicode scalar values) of the text, with "…"
// when it had more.
std::string shorten_recent_text(std::string_view text);

}  // namespace velmaris::tray
