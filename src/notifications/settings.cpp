/*
 * Reads and writes the notification settings file and changes single flags in it. open resolves
 * the configuration folder and creates the velmaris folder before it builds the store. Every later
 * call goes straight to the file under file_mutex_. The public load and save take the lock and
 * then call the _unlocked versions. update_one calls those versions directly while it already
 * holds the lock, so its whole load, change and save runs as one step against other calls on this
 * store.
 */
#include "notifications/settings.hpp"

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/log.hpp"

namespace velmaris::notifications {
namespace {

constexpr std::string_view kTarget = "app_lib::notifications::settings";
constexpr std::string_view kFolder = "velmaris";
constexpr std::string_view kFile = "notifications.json";

}  // namespace

// The pretty-printed JSON of the whole record, which is the same text that save writes.
std::string settings_file_text(const NotificationSettings& settings) {
    return core::to_pretty_text(core::record::to_json(settings));
}

core::Result<std::shared_ptr<NotificationSettingsStore>> NotificationSettingsStore::open(const core::Paths& paths) {
    auto config = paths.config_dir();
    // Without a configuration directory no store is built at all.
    if (!config) return core::fail("Could not find config directory");
    const auto folder = *config / kFolder;
    // Returns the folder's creation error unchanged, so a store never exists without its folder.
    VEL_TRY_STATUS(core::create_private_folders(folder));
    return std::make_shared<NotificationSettingsStore>(folder / kFile);
}

NotificationSettingsStore::NotificationSettingsStore(std::filesystem::path settings_path)
    : settings_path_(std::move(settings_path)) {}

core::Result<NotificationSettings> NotificationSettingsStore::load() const {
    std::lock_guard lock(file_mutex_);
    return load_unlocked();
}

core::Status NotificationSettingsStore::save(const NotificationSettings& settings) const {
    std::lock_guard lock(file_mutex_);
    return save_unlocked(settings);
}

core::Result<NotificationSettings> NotificationSettingsStore::load_unlocked() const {
    std::error_code ec;
    // A missing file, or an error while checking for it, gives the default record rather than an
    // error. Only a file that exists but cannot be read or parsed fails.
    if (!std::filesystem::exists(settings_path_, ec) || ec) {
        core::log::info(kTarget, "No notification settings file found, using defaults");
        return NotificationSettings::defaults();
    }
    auto text = core::read_whole_file(settings_path_);
    if (!text) return core::fail(std::move(text).error());
    auto settings = core::record::from_text<NotificationSettings>(*text);
    if (!settings) return core::fail(std::move(settings).error());
    core::log::info(kTarget, "Loaded notification settings from disk");
    return std::move(*settings);
}

core::Status NotificationSettingsStore::save_unlocked(const NotificationSettings& settings) const {
    // Written with mode 0600, which gives read and write access to the owner only.
    VEL_TRY_STATUS(core::write_file_atomically(settings_path_, settings_file_text(settings), 0600));
    core::log::info(kTarget, "Saved notification settings to disk");
    return core::ok();
}

core::Status NotificationSettingsStore::update_one(bool NotificationSettings::*field, bool value,
                                                   std::string_view logged) const {
    std::lock_guard lock(file_mutex_);
    // When the file cannot be read or parsed, the update is applied to the defaults. The save then
    // replaces every other stored value with its default.
    auto settings = load_unlocked().value_or(NotificationSettings::defaults());
    // The member pointer selects which flag changes; set_consent, for example, passes
    // &NotificationSettings::consent_given.
    settings.*field = value;
    VEL_TRY_STATUS(save_unlocked(settings));
    // Logged only after the save succeeded, for example "Updated notification consent: true".
    core::log::info(kTarget, "{}{}", logged, value ? "true" : "false");
    return core::ok();
}

core::Status NotificationSettingsStore::set_system_permission(bool granted) const {
    return update_one(&NotificationSettings::system_permission_granted, granted,
                      "Updated system notification permission: ");
}

core::Status NotificationSettingsStore::set_consent(bool consent) const {
    return update_one(&NotificationSettings::consent_given, consent, "Updated notification consent: ");
}

core::Status NotificationSettingsStore::set_manual_dnd(bool enabled) const {
    return update_one(&NotificationSettings::manual_dnd_mode, enabled, "Set manual DND mode: ");
}

}  // namespace velmaris::notifications
