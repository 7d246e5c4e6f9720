// The page's commands about where recordings go and which system-audio
// capture backend is in use, and the JSON form of `RecordingPreferences`.
#pragma once

#include "audio/recording_folders.hpp"
#include "core/record.hpp"
#include "database/sql/pool.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

// The last preferences the page set, kept as the user preference
// "recording_preferences". The folder and the preferred devices take effect;
// auto-save and the format are only kept (recordings are always saved as
// mp4). None when nothing (readable) is stored.
core::Status store_recording_preferences(const database::sql::Pool& pool, const RecordingPreferences& preferences);
std::optional<RecordingPreferences> stored_recording_preferences(const database::sql::Pool& pool);

// Where new recordings go: the stored folder when one is set (an absolute
// path), else the default recordings folder.
std::filesystem::path current_recordings_folder(framework::App& app);
// The folders recordings may be in: the current one, then the default one
// when it differs (recordings made before the folder was changed).
std::vector<std::filesystem::path> recordings_folders(framework::App& app);

core::Status attach_recording_preference_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::audio

// Read as an object (the two preferred devices optional) or as the
// three-element array of folder, auto-save and format; written as an object
// without the devices that are unset.
template <>
struct velmaris::core::record::Codec<velmaris::audio::RecordingPreferences> {
    static std::string expected() { return "struct RecordingPreferences"; }
    static Result<velmaris::audio::RecordingPreferences> read(const Json& node, const ReadContext& ctx);
    static Result<Json> write_checked(const velmaris::audio::RecordingPreferences& value);
    static Json write(const velmaris::audio::RecordingPreferences& value);
};
