// The page's commands about where recordings go and which system-audio
// capture backend is in use, and the JSON form of `RecordingPreferences`.
#pragma once

#include "audio/recording_folders.hpp"
#include "core/record.hpp"
#include "database/sql/pool.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::audio {

// The last preferences the page set, kept as the user preference
// "recording_preferences". Only the preferred devices take effect: every
// recording goes to the default folder. None when nothing (readable) is stored.
core::Status store_recording_preferences(const database::sql::Pool& pool, const RecordingPreferences& preferences);
std::optional<RecordingPreferences> stored_recording_preferences(const database::sql::Pool& pool);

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
