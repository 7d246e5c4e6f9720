/*
 * Converts recording preferences to and from JSON and stores them in the user-preferences table.
 * It also resolves the recordings folder and registers the commands the page calls for
 * preferences, the folder and the audio backend. Reading accepts either an object with optional
 * device names or an array of the three core fields; writing always produces the object form. The
 * stored record chooses the folder and supplies the device names, while
 * load_recording_preferences, given that folder, supplies the rest. The backend commands report
 * one fixed backend.
 */
#include "audio/recording_preferences.hpp"

#include "core/log.hpp"
#include "database/repositories/user_preferences.hpp"
#include "core/unicode.hpp"
#include "framework/app.hpp"
#include "state.hpp"

namespace {

// Object form of the stored record; the two device names may be absent.
struct PreferencesObject {
    std::string save_folder;
    bool auto_save = true;
    std::string file_format;
    std::optional<std::string> preferred_mic_device;
    std::optional<std::string> preferred_system_device;
};

// Array form: only the three core fields, with no device names.
struct PreferencesArray {
    std::string save_folder;
    bool auto_save = true;
    std::string file_format;
};

}  // namespace

using velmaris::core::record::optional_omitted;
using velmaris::core::record::required;

VEL_DESCRIBE_RECORD(PreferencesObject, "RecordingPreferences", required("save_folder", &S::save_folder),
                    required("auto_save", &S::auto_save), required("file_format", &S::file_format),
                    optional_omitted("preferred_mic_device", &S::preferred_mic_device),
                    optional_omitted("preferred_system_device", &S::preferred_system_device));
VEL_DESCRIBE_RECORD(PreferencesArray, "RecordingPreferences", required("save_folder", &S::save_folder),
                    required("auto_save", &S::auto_save), required("file_format", &S::file_format));

namespace velmaris::core::record {

Result<audio::RecordingPreferences> Codec<audio::RecordingPreferences>::read(const Json& node,
                                                                             const ReadContext& ctx) {
    audio::RecordingPreferences out;
    // An array carries no device names, so the result keeps those of a default-constructed
    // RecordingPreferences.
    if (node.is_array()) {
        auto read = VEL_TRY(Codec<PreferencesArray>::read(node, ctx));
        out.save_folder = read.save_folder;
        out.auto_save = read.auto_save;
        out.file_format = std::move(read.file_format);
        return out;
    }
    // Anything other than an array or an object fails with a type error naming the expected form.
    if (!node.is_object()) return fail(invalid_type(ctx, node, expected()));
    auto read = VEL_TRY(Codec<PreferencesObject>::read(node, ctx));
    out.save_folder = read.save_folder;
    out.auto_save = read.auto_save;
    out.file_format = std::move(read.file_format);
    out.preferred_mic_device = std::move(read.preferred_mic_device);
    out.preferred_system_device = std::move(read.preferred_system_device);
    return out;
}

Result<Json> Codec<audio::RecordingPreferences>::write_checked(const audio::RecordingPreferences& value) {
    // A folder whose text is not valid UTF-8 is refused here; write itself does no such check.
    auto folder = value.save_folder.string();
    if (!unicode::is_valid_utf8(folder)) return fail("path contains invalid UTF-8 characters");
    return write(value);
}

Json Codec<audio::RecordingPreferences>::write(const audio::RecordingPreferences& value) {
    // The folder is written in its string form, and the device names are passed as they are.
    return Codec<PreferencesObject>::write(PreferencesObject{value.save_folder.string(), value.auto_save,
                                                             value.file_format, value.preferred_mic_device,
                                                             value.preferred_system_device});
}

}  // namespace velmaris::core::record

namespace velmaris::audio {

namespace {
constexpr std::string_view kStoredKey = "recording_preferences";
}

core::Status store_recording_preferences(const database::sql::Pool& pool, const RecordingPreferences& preferences) {
    return database::repositories::UserPreferencesRepository::set_json(pool, kStoredKey, preferences);
}

std::optional<RecordingPreferences> stored_recording_preferences(const database::sql::Pool& pool) {
    auto stored = database::repositories::UserPreferencesRepository::get_json<RecordingPreferences>(pool, kStoredKey);
    // Any read error is logged and treated as no stored record, so callers fall back to defaults.
    if (!stored) {
        core::log::warn("app_lib::audio::recording_preferences", "Stored recording preferences ignored: {}",
                        stored.error().message);
        return std::nullopt;
    }
    return *stored;
}

namespace {

std::optional<RecordingPreferences> stored_in(framework::App& app) {
    // Without the app state there is no database pool, so nothing counts as stored.
    if (auto state = app.state().try_get<shell::AppState>()) return stored_recording_preferences(state->db_manager.pool());
    return std::nullopt;
}

std::filesystem::path folder_of(const std::optional<RecordingPreferences>& stored, const core::Paths& paths) {
    // A stored folder counts only if it is non-empty and absolute. For example, a stored
    // "recordings" is relative, so the default folder is used.
    if (stored && !stored->save_folder.empty() && stored->save_folder.is_absolute()) return stored->save_folder;
    return get_default_recordings_folder(paths);
}

}  // namespace

std::filesystem::path current_recordings_folder(framework::App& app) { return folder_of(stored_in(app), app.paths()); }

std::vector<std::filesystem::path> recordings_folders(framework::App& app) {
    std::vector<std::filesystem::path> folders{current_recordings_folder(app)};
    // Yields one or two entries, current folder first. The default is added only when it differs,
    // so no folder appears twice.
    if (auto fallback = get_default_recordings_folder(app.paths()); fallback != folders.front())
        folders.push_back(std::move(fallback));
    return folders;
}

namespace {

using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::audio::recording_preferences";
constexpr std::string_view kBackend = "screencapturekit";

struct AudioBackendInfo {
    std::string id;
    std::string name;
    std::string description;
};

}  // namespace
}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::AudioBackendInfo, "AudioBackendInfo", required("id", &S::id),
                    required("name", &S::name), required("description", &S::description));

namespace velmaris::audio {
namespace {

std::filesystem::path default_folder(Invocation& inv) { return get_default_recordings_folder(inv.app().paths()); }

core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

core::Result<core::Json> get_recording_preferences(Invocation& inv) {
    auto stored = stored_in(inv.app());
    // Other fields come from load_recording_preferences for the resolved folder. Only the device
    // names come from the stored record, and only when one exists.
    auto preferences = load_recording_preferences(folder_of(stored, inv.app().paths()));
    if (stored) {
        preferences.preferred_mic_device = std::move(stored->preferred_mic_device);
        preferences.preferred_system_device = std::move(stored->preferred_system_device);
    }
    // write_checked turns a folder that is not valid UTF-8 into an error rather than output.
    return core::record::Codec<RecordingPreferences>::write_checked(preferences);
}

core::Status set_recording_preferences(Invocation& inv) {
    const auto preferences = VEL_TRY(inv.arg<RecordingPreferences>("preferences"));
    // The pool is resolved before either write, so a missing state fails with nothing saved.
    // save_recording_preferences runs first, and a failing database store afterwards does not undo
    // it; both failures carry the same prefix.
    const auto pool = VEL_TRY(pool_of(inv));
    if (auto saved = save_recording_preferences(preferences); !saved)
        return core::fail("Failed to save recording preferences: " + saved.error().message);
    if (auto stored = store_recording_preferences(pool, preferences); !stored)
        return core::fail("Failed to save recording preferences: " + stored.error().message);
    return core::ok();
}

std::string folder_text(const std::filesystem::path& folder) {
    // The lossy conversion means a path that is not valid UTF-8 still yields text for the page and
    // the opener.
    return core::unicode::lossy_utf8(folder.string());
}

core::Result<std::string> get_default_recordings_folder_path(Invocation& inv) {
    return folder_text(default_folder(inv));
}

core::Status select_recording_folder(Invocation&) {
    core::log::warn(kTarget, "Folder selection not yet implemented - using dialog plugin");
    return core::ok();
}

core::Status open_recordings_folder(Invocation& inv) {
    const auto preferences = load_recording_preferences(current_recordings_folder(inv.app()));
    // The directory is created before opening, so the opener is given a folder that exists.
    if (auto made = ensure_recordings_directory(preferences.save_folder); !made)
        return core::fail("Failed to create directory: " + made.error().message);
    const auto text = folder_text(preferences.save_folder);
    if (auto opened = inv.app().opener().open_path(text); !opened)
        return core::fail("Failed to open folder: " + opened.error().message);
    core::log::info(kTarget, "Opened recordings folder: {}", text);
    return core::ok();
}

core::Result<std::vector<std::string>> get_available_audio_backends(Invocation&) {
    return std::vector<std::string>{std::string(kBackend)};
}

core::Result<std::string> get_current_audio_backend(Invocation&) { return std::string(kBackend); }

core::Status set_audio_backend(Invocation& inv) {
    const auto backend = VEL_TRY(inv.arg<std::string>("backend"));
    // Only the one fixed id is accepted, and accepting it stores nothing.
    if (backend != kBackend) return core::fail(fmt::format("Backend {} not available on this platform", backend));
    return core::ok();
}

core::Result<std::vector<AudioBackendInfo>> get_audio_backend_info(Invocation&) {
    return std::vector<AudioBackendInfo>{{std::string(kBackend), "ScreenCaptureKit", "Default system audio capture"}};
}

}  // namespace

core::Status attach_recording_preference_commands(framework::CommandRegistry& registry) {
    // Registration stops at the first failing attach, leaving the later commands unregistered.
    VEL_TRY_STATUS(registry.attach("get_recording_preferences", get_recording_preferences));
    VEL_TRY_STATUS(registry.attach("set_recording_preferences", set_recording_preferences));
    VEL_TRY_STATUS(registry.attach("get_default_recordings_folder_path", get_default_recordings_folder_path));
    VEL_TRY_STATUS(registry.attach("select_recording_folder", select_recording_folder));
    VEL_TRY_STATUS(registry.attach("open_recordings_folder", open_recordings_folder));
    VEL_TRY_STATUS(registry.attach("get_available_audio_backends", get_available_audio_backends));
    VEL_TRY_STATUS(registry.attach("get_current_audio_backend", get_current_audio_backend));
    VEL_TRY_STATUS(registry.attach("set_audio_backend", set_audio_backend));
    VEL_TRY_STATUS(registry.attach("get_audio_backend_info", get_audio_backend_info));
    return core::ok();
}

}  // namespace velmaris::audio
