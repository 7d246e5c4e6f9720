// Where recordings go and how a meeting's folder is named: the default
// recordings folder `Velmaris-Recordings` (in the Music folder, else
// Documents, else the current folder) and the folder-safe form of a title.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.hpp"
#include "core/result.hpp"

namespace velmaris::audio {

// Neither created nor checked.
std::filesystem::path get_default_recordings_folder(const core::Paths& paths);

// The quotation mark, * / : < > ? \ | and control characters (below U+0020,
// U+007F to U+009F) become "_"; then white space is trimmed at both ends.
std::string sanitize_folder_name(std::string_view title);

inline constexpr std::size_t kMaxMeetingFolderNameBytes = 100;

// Creates (with missing parents) a new folder `<sanitized name>_<UTC
// %Y-%m-%d_%H-%M>` in `base` and its `.checkpoints` subfolder. Each
// recording gets a folder of its own: when the name is taken, "-2", "-3", …
// is added. The name is cut on a character boundary to at most 100 bytes.
core::Result<std::filesystem::path> create_meeting_folder(
    const std::filesystem::path& base, std::string_view meeting_name,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

struct RecordingPreferences {
    std::filesystem::path save_folder;
    bool auto_save = true;
    std::string file_format = "mp4";
    // The devices a start without explicit devices records from; left out of
    // the JSON when unset.
    std::optional<std::string> preferred_mic_device;
    std::optional<std::string> preferred_system_device;
};

// Nothing when something already exists at `folder` (a file counts);
// otherwise the folder is made with its parents and the creation logged.
core::Status ensure_recordings_directory(const std::filesystem::path& folder);

// Logs the values and makes sure the folder exists (storing them is
// `store_recording_preferences`).
core::Status save_recording_preferences(const RecordingPreferences& preferences);

// The default folder, auto-save on, "mp4": nothing is read from settings.
RecordingPreferences load_recording_preferences(const std::filesystem::path& recordings_folder);

}  // namespace velmaris::audio
