/*
 * Registers the page's notification commands and builds the notification manager they share. Each
 * handler fetches the NotificationManagerSlot managed under "managerState", copies the manager
 * pointer out under the slot's reader lock, and calls the manager after that lock is released.
 * Handlers that need a manager fail with kNotInitialized while the slot is empty.
 * initialize_manual and test_with_auto_consent fill the slot through initialize_manager_manually,
 * which takes the writer lock only to store a manager that has already been initialized.
 * attach_commands registers these commands first and the history commands last.
 */
#include "notifications/commands.hpp"

#include <shared_mutex>

#include "core/log.hpp"
#include "notifications/history.hpp"
#include "records/command_results.hpp"

namespace velmaris::notifications {
namespace {

using framework::Invocation;
using shell::NotificationManagerSlot;

constexpr std::string_view kTarget = "app_lib::notifications::commands";
constexpr std::string_view kNotInitialized = "Notification manager not initialized";

const char* flag(bool value) { return value ? "true" : "false"; }

// Fails only when the invocation cannot supply the managed slot; an empty slot is still a success
// at this step.
core::Result<std::shared_ptr<NotificationManagerSlot>> slot_of(Invocation& inv) {
    return inv.managed<NotificationManagerSlot>("managerState");
}

// Copying the shared_ptr under the shared lock lets the caller keep using the manager after the
// lock is gone, even if another thread replaces slot.manager in the meantime.
std::shared_ptr<NotificationManager> held(const NotificationManagerSlot& slot) {
    std::shared_lock lock(slot.lock);
    return slot.manager;
}

// Fails in two ways: a slot lookup error passes through unchanged, and an empty slot yields
// kNotInitialized.
core::Result<std::shared_ptr<NotificationManager>> manager_of(Invocation& inv) {
    const auto slot = VEL_TRY(slot_of(inv));
    auto manager = held(*slot);
    if (!manager) return core::fail(std::string(kNotInitialized));
    return manager;
}

// Success stays a plain ok; on failure the prefix goes in front of the error text, so a store
// error "disk full" becomes "Failed to set consent: disk full".
core::Status prefixed(core::Status status, std::string_view prefix) {
    if (!status) return core::fail(status.error().prefixed(prefix));
    return core::ok();
}

// ---- set-up, consent, permission, status ----

core::Status initialize_manual(Invocation& inv) {
    const auto slot = VEL_TRY(slot_of(inv));
    return initialize_manager_manually(inv.app(), *slot);
}

// An empty slot or an uninitialized manager gives false rather than an error, so the page can poll
// this before set-up; only a missing slot fails.
core::Result<bool> is_ready(Invocation& inv) {
    const auto slot = VEL_TRY(slot_of(inv));
    const auto manager = held(*slot);
    return manager && manager->is_initialized();
}

core::Status set_consent(Invocation& inv) {
    // The argument is read before the manager is looked up, so a missing or non-bool "consent" is
    // reported even while the slot is empty.
    const auto consent = VEL_TRY(inv.arg<bool>("consent"));
    core::log::info(kTarget, "Setting notification consent: {}", flag(consent));
    const auto manager = VEL_TRY(manager_of(inv));
    return prefixed(manager->set_consent(consent), "Failed to set consent: ");
}

core::Result<bool> request_permission(Invocation& inv) {
    core::log::info(kTarget, "Requesting notification permission");
    const auto manager = VEL_TRY(manager_of(inv));
    auto granted = manager->request_permission();
    if (!granted) return core::fail(granted.error().prefixed("Failed to request permission: "));
    return *granted;
}

// Builds the stats from one settings snapshot plus a live query of the system's do-not-disturb
// state.
core::Result<core::Json> get_stats(Invocation& inv) {
    const auto manager = VEL_TRY(manager_of(inv));
    const auto settings = manager->get_settings();
    records::NotificationStats stats;
    stats.consent_given = settings.consent_given;
    stats.system_permission_granted = settings.system_permission_granted;
    stats.manual_dnd_active = settings.manual_dnd_mode;
    stats.system_dnd_active = manager->is_system_dnd_active();
    // The switches the category filter reads, not the top-level flags.
    stats.recording_notifications_enabled = settings.notification_preferences.show_recording_stopped;
    stats.meeting_reminders_enabled = settings.notification_preferences.show_meeting_reminders;
    return core::record::to_value_tree(stats);
}

// Unlike the other handlers, this one creates the manager when the slot is empty, then forces
// consent and asks for permission. Failures of those two steps are only logged, so the test
// notification is still attempted.
core::Status test_with_auto_consent(Invocation& inv) {
    core::log::info(kTarget, "Testing notification with automatic consent");
    const auto slot = VEL_TRY(slot_of(inv));
    if (!held(*slot)) {
        if (auto made = initialize_manager_manually(inv.app(), *slot); !made)
            return core::fail(made.error().prefixed("Failed to initialize manager: "));
    }
    // The slot is read again because initialize_manager_manually returns only a status, not the
    // manager it stored.
    const auto manager = held(*slot);
    if (!manager) return core::fail("Manager still not initialized");
    if (auto consent = manager->set_consent(true); !consent)
        core::log::error(kTarget, "Failed to set consent: {}", consent.error().message);
    if (auto permission = manager->request_permission(); !permission)
        core::log::error(kTarget, "Failed to request permission: {}", permission.error().message);
    // The manager's show_test_notification goes straight to the system notifier, so consent,
    // category and do-not-disturb do not block it.
    return prefixed(manager->show_test_notification(), "Failed to show test notification: ");
}

// ---- do-not-disturb, display, settings ----

core::Status clear_notifications(Invocation& inv) {
    core::log::info(kTarget, "Clearing all notifications");
    const auto manager = VEL_TRY(manager_of(inv));
    manager->clear_all();
    return core::ok();
}

core::Status set_manual_dnd(Invocation& inv) {
    const auto enabled = VEL_TRY(inv.arg<bool>("enabled"));
    core::log::info(kTarget, "Setting manual DND mode: {}", flag(enabled));
    const auto manager = VEL_TRY(manager_of(inv));
    return prefixed(manager->set_manual_dnd(enabled), "Failed to set manual DND: ");
}

// Reports only the operating system's do-not-disturb state; is_dnd_active below also counts manual
// mode.
core::Result<bool> get_system_dnd_status(Invocation& inv) {
    const auto manager = VEL_TRY(manager_of(inv));
    return manager->is_system_dnd_active();
}

// True when manual DND is on, or when the settings respect the system's DND and the system reports
// it active.
core::Result<bool> is_dnd_active(Invocation& inv) {
    const auto manager = VEL_TRY(manager_of(inv));
    return manager->is_dnd_active();
}

core::Status show_test_notification(Invocation& inv) {
    core::log::info(kTarget, "Showing test notification");
    const auto manager = VEL_TRY(manager_of(inv));
    return prefixed(manager->show_test_notification(), "Failed to show test notification: ");
}

// Goes through send_notification, so the category filter, history storage and the consent and DND
// gate all apply.
core::Status show_notification(Invocation& inv) {
    auto notification = VEL_TRY(inv.arg<Notification>("notification"));
    core::log::info(kTarget, "Showing custom notification: {}", notification.title);
    const auto manager = VEL_TRY(manager_of(inv));
    return prefixed(manager->send_notification(std::move(notification)), "Failed to show notification: ");
}

// update_settings rejects any meeting reminder over 1440 minutes before anything is saved.
core::Status set_settings(Invocation& inv) {
    auto settings = VEL_TRY(inv.arg<NotificationSettings>("settings"));
    core::log::info(kTarget, "Setting notification settings");
    const auto manager = VEL_TRY(manager_of(inv));
    return prefixed(manager->update_settings(std::move(settings)), "Failed to update settings: ");
}

core::Result<NotificationSettings> get_settings(Invocation& inv) {
    core::log::info(kTarget, "Getting notification settings");
    const auto manager = VEL_TRY(manager_of(inv));
    return manager->get_settings();
}

}  // namespace

// Initialization may ask the operating system for permission. The result is returned without
// touching any slot, so the caller decides where the manager lives.
core::Result<std::shared_ptr<NotificationManager>> init_notification_manager(framework::App& app) {
    core::log::info(kTarget, "Initializing notification manager...");
    auto manager = VEL_TRY(NotificationManager::create(app));
    VEL_TRY_STATUS(manager->initialize());
    core::log::info(kTarget, "Notification manager initialized successfully");
    return manager;
}

core::Status initialize_manager_manually(framework::App& app, NotificationManagerSlot& slot) {
    core::log::info(kTarget, "Manual initialization of notification manager requested");
    // An existing manager means success with nothing built; the writer lock is not held while the
    // new manager initializes, only for the assignment below.
    if (held(slot)) return core::ok();
    auto manager = init_notification_manager(app);
    if (!manager) {
        core::log::error(kTarget, "Failed to initialize notification manager manually: {}", manager.error().message);
        return core::fail(manager.error().prefixed("Failed to initialize notification manager: "));
    }
    {
        std::unique_lock lock(slot.lock);
        slot.manager = std::move(*manager);
    }
    core::log::info(kTarget, "Notification manager initialized successfully via manual command");
    return core::ok();
}

// Stops at the first attach that fails; the history commands are attached only after every command
// here succeeded.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("initialize_notification_manager_manual", initialize_manual));
    VEL_TRY_STATUS(registry.attach("is_notification_system_ready", is_ready));
    VEL_TRY_STATUS(registry.attach("set_notification_consent", set_consent));
    VEL_TRY_STATUS(registry.attach("request_notification_permission", request_permission));
    VEL_TRY_STATUS(registry.attach("get_notification_stats", get_stats));
    VEL_TRY_STATUS(registry.attach("test_notification_with_auto_consent", test_with_auto_consent));
    VEL_TRY_STATUS(registry.attach("clear_notifications", clear_notifications));
    VEL_TRY_STATUS(registry.attach("set_manual_dnd", set_manual_dnd));
    VEL_TRY_STATUS(registry.attach("get_system_dnd_status", get_system_dnd_status));
    VEL_TRY_STATUS(registry.attach("is_dnd_active", is_dnd_active));
    VEL_TRY_STATUS(registry.attach("show_test_notification", show_test_notification));
    VEL_TRY_STATUS(registry.attach("show_notification", show_notification));
    VEL_TRY_STATUS(registry.attach("set_notification_settings", set_settings));
    VEL_TRY_STATUS(registry.attach("get_notification_settings", get_settings));
    return attach_history_commands(registry);
}

}  // namespace velmaris::notifications
