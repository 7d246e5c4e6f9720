/*
 * NotificationManager keeps in-memory settings mirrored in a NotificationSettingsStore and
 * decides, for each notification, whether it is stored in history and whether it is shown by the
 * system notifier. The setters write the store first and change the in-memory copy under
 * settings_lock_ only after the write succeeded. send_notification initializes on demand, applies
 * the category filter, stores a history row and announces the unread count, then checks consent,
 * permission and DND before showing and marking the row delivered. announce_recording_stopped uses
 * the slot's manager when there is one, and otherwise stored settings with a direct notifier call.
 */
#include "notifications/manager.hpp"

#include "core/log.hpp"
#include "core/uuid.hpp"
#include "database/repositories/notification.hpp"
#include "lib/managed_slots.hpp"
#include "state.hpp"

namespace velmaris::notifications {
namespace {

constexpr std::string_view kTarget = "app_lib::notifications::manager";
// 1440 minutes is 24 hours, the limit named in update_settings' error text.
constexpr std::uint64_t kMaxReminderMinutes = 1440;

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

NotificationManager::NotificationManager(framework::App& app, std::shared_ptr<NotificationSettingsStore> store,
                                         NotificationSettings settings)
    : app_(app), system_(app.notifier()), store_(std::move(store)), settings_(std::move(settings)) {}

// Stored settings are used when they load, defaults when they don't. They are then written back,
// and if that write fails the manager starts from defaults even though the load succeeded.
core::Result<std::shared_ptr<NotificationManager>> NotificationManager::create(framework::App& app) {
    auto store = VEL_TRY(NotificationSettingsStore::open(app.paths()));
    auto settings = store->load().value_or(NotificationSettings::defaults());
    if (!store->save(settings)) settings = NotificationSettings::defaults();
    auto manager = std::make_shared<NotificationManager>(app, std::move(store), std::move(settings));
    core::log::info(kTarget, "NotificationManager created successfully");
    return manager;
}

// The writer lock is held for the whole set-up, so a concurrent caller waits and then sees
// initialized_ already set. The first load only chooses a log line; the second decides whether the
// system is asked for permission. If storing the answer fails, initialized_ stays false and the
// next send_notification tries again. Only the store records that answer here, not settings_.
core::Status NotificationManager::initialize() {
    std::unique_lock lock(initialized_lock_);
    if (initialized_) return core::ok();
    core::log::info(kTarget, "Initializing notification system...");
    const auto stored = store_->load();
    if (!stored || !stored->consent_given)
        core::log::info(kTarget, "First launch detected, notification consent will be requested by UI");
    const auto again = store_->load();
    if (!again || !again->system_permission_granted) {
        const bool granted = system_.request_permission();
        VEL_TRY_STATUS(store_->set_system_permission(granted));
        if (granted) core::log::info(kTarget, "System notification permission granted");
        else core::log::warn(kTarget, "System notification permission was not granted");
    }
    initialized_ = true;
    core::log::info(kTarget, "Notification system initialized successfully");
    return core::ok();
}

bool NotificationManager::is_initialized() const {
    std::shared_lock lock(initialized_lock_);
    return initialized_;
}

// TranscriptionComplete and NotesReady share one switch, ActionItemReminder reads a top-level
// setting rather than a preference, and Test is always enabled. A kind outside the cases also
// counts as enabled.
bool NotificationManager::category_enabled(const NotificationType& type) const {
    std::shared_lock lock(settings_lock_);
    const auto& prefs = settings_.notification_preferences;
    switch (type.kind) {
    case NotificationType::Kind::RecordingStopped: return prefs.show_recording_stopped;
    case NotificationType::Kind::TranscriptionComplete:
    case NotificationType::Kind::NotesReady: return prefs.show_transcription_complete;
    case NotificationType::Kind::MeetingReminder: return prefs.show_meeting_reminders;
    case NotificationType::Kind::SystemError: return prefs.show_system_errors;
    case NotificationType::Kind::ActionItemReminder: return settings_.action_items_due_notifications;
    case NotificationType::Kind::Test: return true;
    }
    return true;
}

// Returns the new row's id, or nullopt when AppState is not registered or the insert fails; either
// way the caller can still show the notification. The unread-count event is sent only when
// counting succeeds, and an emit failure is ignored.
std::optional<std::string> NotificationManager::persist(const Notification& notification) {
    const auto state = app_.state().try_get<shell::AppState>();
    if (!state) {
        core::log::warn(kTarget, "Cannot persist notification: AppState not available");
        return std::nullopt;
    }
    const auto& pool = state->db_manager.pool();
    database::repositories::NewNotification row{core::new_uuid_v4(),
                                                notification.title,
                                                notification.body,
                                                std::string(history_category(notification.notification_type)),
                                                std::string(history_priority(notification.priority)),
                                                notification.action_url,
                                                std::nullopt};
    if (auto inserted = database::repositories::NotificationRepository::insert(pool, row); !inserted) {
        core::log::error(kTarget, "Failed to persist notification: {}", inserted.error().text());
        return std::nullopt;
    }
    if (auto unread = database::repositories::NotificationRepository::count_unread(pool)) {
        core::Json payload = core::Json::object();
        payload["unread_count"] = *unread;
        (void)app_.events().emit("notification-stored", std::move(payload));
    }
    return row.id;
}

// Manual DND wins outright. The system's DND counts only when respect_do_not_disturb is set: with
// manual off and respect on, an active system DND gives true.
bool NotificationManager::dnd_active(const NotificationSettings& settings, const SystemNotifier& system) {
    if (settings.manual_dnd_mode) return true;
    return settings.respect_do_not_disturb && system.is_system_dnd_active();
}

// A disabled category is neither stored nor shown. Otherwise the row is stored before the gate, so
// a notification held back by DND or missing consent still appears in history. Critical priority
// gets past DND but not past missing consent or permission.
core::Status NotificationManager::send_notification(Notification notification) {
    if (!is_initialized()) VEL_TRY_STATUS(initialize());
    if (!category_enabled(notification.notification_type)) {
        core::log::info(kTarget, "Skipping notification (category disabled): {}", notification.title);
        return core::ok();
    }
    const auto row_id = persist(notification);

    bool deliver = false;
    {
        // Consent, permission and DND are read from one snapshot under the shared lock, so a
        // concurrent setter cannot mix old and new values.
        std::shared_lock lock(settings_lock_);
        const bool allowed = settings_.consent_given && settings_.system_permission_granted;
        const bool held_by_dnd =
            dnd_active(settings_, system_) && notification.priority != NotificationPriority::Critical;
        deliver = allowed && !held_by_dnd;
    }
    if (!deliver) {
        core::log::info(kTarget, "Notification persisted but OS delivery blocked (DND/consent): {}",
                        notification.title);
        return core::ok();
    }
    core::log::info(kTarget, "Showing notification: {} - {}", notification.title, notification.body);
    // A failed display returns the error after the row was already stored, and that row is not
    // marked delivered. The mark_delivered result is discarded.
    VEL_TRY_STATUS(system_.show_system_notification(notification));
    if (row_id) {
        if (const auto state = app_.state().try_get<shell::AppState>())
            (void)database::repositories::NotificationRepository::mark_delivered(state->db_manager.pool(), *row_id);
    }
    return core::ok();
}

// Calls the system notifier directly, so there is no initialization, category check, consent or
// DND gate, and no history row.
core::Status NotificationManager::show_test_notification() {
    auto test = Notification::with_product_title("This is a test notification to verify the system is working correctly",
                                                 notification_type(NotificationType::Kind::Test));
    test.priority = NotificationPriority::Normal;
    test.timeout = NotificationTimeout{NotificationTimeout::Kind::Seconds, 5};
    return system_.show_system_notification(test);
}

// Returns a copy, so callers can read it without holding the lock.
NotificationSettings NotificationManager::get_settings() const {
    std::shared_lock lock(settings_lock_);
    return settings_;
}

core::Status NotificationManager::set_consent(bool consent) {
    VEL_TRY_STATUS(store_->set_consent(consent));
    std::unique_lock lock(settings_lock_);
    settings_.consent_given = consent;
    core::log::info(kTarget, "User consent set to: {}", flag(consent));
    return core::ok();
}

// The operating system is asked on every call; the answer is stored first and copied into memory
// only if that write succeeds.
core::Result<bool> NotificationManager::request_permission() {
    const bool granted = system_.request_permission();
    VEL_TRY_STATUS(store_->set_system_permission(granted));
    std::unique_lock lock(settings_lock_);
    settings_.system_permission_granted = granted;
    return granted;
}

core::Status NotificationManager::set_manual_dnd(bool enabled) {
    VEL_TRY_STATUS(store_->set_manual_dnd(enabled));
    std::unique_lock lock(settings_lock_);
    settings_.manual_dnd_mode = enabled;
    core::log::info(kTarget, "Manual DND mode set to: {}", flag(enabled));
    return core::ok();
}

// Every reminder is checked before anything is written, so one entry of 1500 minutes leaves both
// the store and the in-memory settings unchanged.
core::Status NotificationManager::update_settings(NotificationSettings settings) {
    core::log::info(kTarget, "📝 Updating notification settings:");
    core::log::info(kTarget, "   show_recording_started: {}", flag(settings.notification_preferences.show_recording_started));
    core::log::info(kTarget, "   show_recording_stopped: {}", flag(settings.notification_preferences.show_recording_stopped));
    for (const auto minutes : settings.notification_preferences.meeting_reminder_minutes)
        if (minutes > kMaxReminderMinutes)
            return core::fail("Meeting reminder cannot be more than 24 hours (1440 minutes)",
                              core::ErrorKind::InvalidInput);
    VEL_TRY_STATUS(store_->save(settings));
    core::log::info(kTarget, "💾 Settings saved to disk");
    std::unique_lock lock(settings_lock_);
    settings_ = std::move(settings);
    core::log::info(kTarget, "✅ Notification settings updated successfully");
    return core::ok();
}

// The system's DND state is queried while the shared lock is held.
bool NotificationManager::is_dnd_active() const {
    std::shared_lock lock(settings_lock_);
    return dnd_active(settings_, system_);
}

// Returns nullptr both when the slot is not registered and when it holds no manager.
std::shared_ptr<NotificationManager> current_manager(framework::App& app) {
    const auto slot = app.state().try_get<shell::NotificationManagerSlot>();
    if (!slot) return nullptr;
    std::shared_lock lock(slot->lock);
    return slot->manager;
}

}  // namespace velmaris::notifications

namespace velmaris::notifications {

// With a manager, the notification goes through send_notification with a 3-second timeout, so the
// category filter, history and the consent and DND gate all apply.
void announce_recording_stopped(framework::App& app) {
    if (const auto manager = current_manager(app)) {
        auto stopped = Notification::with_product_title("Recording has been stopped and saved",
                                                        notification_type(NotificationType::Kind::RecordingStopped));
        stopped.timeout = NotificationTimeout{NotificationTimeout::Kind::Seconds, 3};
        if (auto sent = manager->send_notification(std::move(stopped)); !sent)
            core::log::warn(kTarget, "Failed to show recording stopped notification: {}", sent.error().message);
        else
            core::log::info(kTarget, "Successfully showed recording stopped notification");
        return;
    }
    // Without a manager the settings come from the store, or from defaults when the store cannot
    // be opened or loaded. Only show_recording_stopped is honoured, and the notice is shown
    // directly without a history row or a consent or DND check.
    core::log::info(kTarget, "Notification manager not initialized for stop notification, using fallback...");
    auto settings = NotificationSettings::defaults();
    if (auto store = NotificationSettingsStore::open(app.paths()))
        settings = (*store)->load().value_or(NotificationSettings::defaults());
    if (!settings.notification_preferences.show_recording_stopped) {
        core::log::info(kTarget, "Recording stopped notification is disabled in settings, skipping fallback");
        return;
    }
    // A failure is logged twice, once as an error and once as a warning, and nothing is retried.
    if (auto shown = app.notifier().show(std::string(kProductTitle), "Recording has stopped"); !shown) {
        core::log::error(kTarget, "Failed to show fallback notification: {}", shown.error().message);
        core::log::warn(kTarget, "Failed to show recording stopped notification: {}", shown.error().message);
        return;
    }
    core::log::info(kTarget, "Successfully showed fallback notification: {} - {}", kProductTitle,
                    "Recording has stopped");
}

}  // namespace velmaris::notifications
