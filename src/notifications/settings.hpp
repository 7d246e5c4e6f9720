// The notification settings file, `velmaris/notifications.json` under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
//
// The store keeps no copy of the settings: every operation goes to the file.
// Saves go through a temporary file and a rename, so a reader never sees a
// half-written file, and the one-field updates (load, change, save) are
// serialised against each other and against whole saves, so that two
// updates at once cannot undo each other. Log target
// app_lib::notifications::settings.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "records/notification_records.hpp"

namespace velmaris::notifications {

using records::NotificationPreferences;
using records::NotificationSettings;

// The written form: two-space indentation, keys in declared order, no final
// line break (the default record is 26 lines).
std::string settings_file_text(const NotificationSettings& settings);

class NotificationSettingsStore {
public:
    // Creates the `velmaris` folder. Errors: "Could not find config
    // directory", or the folder's creation error.
    static core::Result<std::shared_ptr<NotificationSettingsStore>> open(const core::Paths& paths);
    explicit NotificationSettingsStore(std::filesystem::path settings_path);

    const std::filesystem::path& settings_path() const { return settings_path_; }

    // The default record when there is no file; an error for a file that
    // cannot be read or is not valid settings.
    core::Result<NotificationSettings> load() const;
    core::Status save(const NotificationSettings& settings) const;

    // Load (the default record when that fails), set one field, save.
    core::Status set_system_permission(bool granted) const;
    core::Status set_consent(bool consent) const;
    core::Status set_manual_dnd(bool enabled) const;

private:
    core::Result<NotificationSettings> load_unlocked() const;
    core::Status save_unlocked(const NotificationSettings& settings) const;
    core::Status update_one(bool NotificationSettings::*field, bool value, std::string_view logged) const;

    std::filesystem::path settings_path_;
    mutable std::mutex file_mutex_;
};

}  // namespace velmaris::notifications
