// The one door for desktop notifications. For each Notification it checks
// the kind against the user's settings, stores a history row (table
// `notifications`), announces it with `notification-stored` and the unread
// count, and shows it on the desktop unless consent, permission or
// do-not-disturb hold it back (a Critical one passes do-not-disturb).
//
// Callers reach the manager through the managed NotificationManagerSlot
// (current_manager below) and do without notifications while it is empty.
//
// The manager owns the in-memory copy of the settings, read from the file
// once at construction. Changes go to the file first and to memory only
// after the save succeeded. Locks: `initialized` before `settings`, neither
// held across database work or delivery. Log target
// app_lib::notifications::manager.
#pragma once

#include <memory>
#include <shared_mutex>

#include "core/result.hpp"
#include "framework/app.hpp"
#include "notifications/notification.hpp"
#include "notifications/settings.hpp"
#include "notifications/system.hpp"

namespace velmaris::notifications {

class NotificationManager {
public:
    // Builds the store, loads the settings (defaults when that fails) and
    // saves them back (so a first start writes the file); the in-memory
    // copy is the defaults when that save fails. Not yet initialised.
    static core::Result<std::shared_ptr<NotificationManager>> create(framework::App& app);

    // Records the system permission in the file when it is not yet there.
    // Idempotent; a failed write leaves the manager uninitialised.
    core::Status initialize();
    bool is_initialized() const;

    // Filter, store, announce, show. Skipped kinds and held-back delivery
    // succeed; a failed show answers "Failed to show notification: …" and
    // keeps the stored row undelivered.
    core::Status send_notification(Notification notification);
    // "Velmaris" test notification straight to the desktop: no filter, no
    // row, not held back by consent, permission or do-not-disturb.
    core::Status show_test_notification();

    NotificationSettings get_settings() const;
    core::Status set_consent(bool consent);
    core::Result<bool> request_permission();
    core::Status set_manual_dnd(bool enabled);
    // Refuses reminder minutes above 1440; saves the whole record as given.
    core::Status update_settings(NotificationSettings settings);

    // Manual do-not-disturb, or the desktop's when it is respected.
    bool is_dnd_active() const;
    bool is_system_dnd_active() const { return system_.is_system_dnd_active(); }
    void clear_all() const { system_.clear_all(); }

    const NotificationSettingsStore& settings_store() const { return *store_; }

    NotificationManager(framework::App& app, std::shared_ptr<NotificationSettingsStore> store,
                        NotificationSettings settings);

private:
    bool category_enabled(const NotificationType& type) const;
    // Stores the row and announces it; the row id, or none when it could not be stored.
    std::optional<std::string> persist(const Notification& notification);
    static bool dnd_active(const NotificationSettings& settings, const SystemNotifier& system);

    framework::App& app_;
    SystemNotifier system_;
    std::shared_ptr<NotificationSettingsStore> store_;
    mutable std::shared_mutex settings_lock_;
    NotificationSettings settings_;
    mutable std::shared_mutex initialized_lock_;
    bool initialized_ = false;
};

// The manager in the application's slot, or none while it is empty.
std::shared_ptr<NotificationManager> current_manager(framework::App& app);

// What the stop-recording command shows once a recording is stopped and
// saved: "Recording has been stopped and saved" through the manager, or,
// while no manager exists, "Recording has stopped" straight on the desktop
// (no history row) unless the settings file switches recording-stopped
// notifications off. Failures are logged; the stop itself never fails by it.
void announce_recording_stopped(framework::App& app);

}  // namespace velmaris::notifications
