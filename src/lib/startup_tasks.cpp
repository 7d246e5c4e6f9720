/*
 * Runs the one-shot start tasks. The notification task creates a manager through the seams, asks
 * for consent and permission, and stores it in the shared NotificationManagerSlot under the slot's
 * lock. Telemetry also goes through the seams. The language task reads a stored preference and
 * opens LANGUAGE_READY on every path. The database tasks take a DatabasePool by value and turn
 * each statement result into at most one log line.
 */
#include "lib/startup_tasks.hpp"

#include <chrono>
#include <mutex>

#include "database/datetime_text.hpp"
#include "database/repositories/notification.hpp"
#include "database/repositories/user_preferences.hpp"

#include "core/log.hpp"
#include "lib/language.hpp"
#include "lib/managed_slots.hpp"
#include "lib/seams.hpp"

namespace velmaris::shell {
namespace {
constexpr const char* kTarget = "app_lib";
}  // namespace

void init_notifications_task(framework::App& app) {
    // The slot is looked up before the manager is built, and it is checked only after consent and
    // permission have run.
    const auto slot = app.state().try_get<NotificationManagerSlot>();
    const auto s = seams();
    auto created = s->init_notification_manager(app);
    if (!created) {
        core::log::error(kTarget, "Failed to initialize notification manager: {}", created.error().message);
        return;
    }
    auto manager = std::move(*created);
    // Consent is recorded as given at every start; neither failure keeps the manager out.
    if (auto consent = s->set_notification_consent(manager, true); !consent)
        core::log::error(kTarget, "Failed to set initial consent: {}", consent.error().message);
    if (auto permission = s->request_notification_permission(manager); !permission)
        core::log::error(kTarget, "Failed to request initial permission: {}", permission.error().message);
    // Without a slot, the manager that was just built is dropped at the end of this function.
    if (!slot) return;  // the start always places it; a bare test application may not
    // The manager is stored under the slot's own lock, so the swap is never half-done for another
    // holder of that lock.
    std::unique_lock lock(slot->lock);
    slot->manager = std::move(manager);
    core::log::info(kTarget, "Notification system initialized with default permissions");
}

void init_telemetry_task(framework::App& app) {
    if (auto started = seams()->init_telemetry(app); !started)
        core::log::warn(kTarget, "Failed to initialize telemetry: {}", started.error().message);
}

}  // namespace velmaris::shell

namespace velmaris::shell {

// If app_pool gives no pool, nothing is read, but LANGUAGE_READY is still opened.
void load_language_preference_task(framework::App& app) { load_language_preference(app_pool(app)); }

void load_language_preference(const std::optional<DatabasePool>& pool) {
    if (pool) {
        // The result must succeed and hold a value; a missing key leaves the current language
        // unchanged.
        auto stored = database::repositories::UserPreferencesRepository::get(*pool, "language_preference");
        // A failed read is dropped without a line: the language stays as it is.
        if (stored && *stored) adopt_stored_language(std::move(**stored));
    }
    // This is reached on every path, including no pool and a failed read, so nothing that waits on
    // LANGUAGE_READY is left blocked.
    LANGUAGE_READY.open();
}

void notification_retention_cleanup_task(DatabasePool pool) {
    auto deleted = database::repositories::NotificationRepository::delete_older_than(pool, kNotificationRetentionDays);
    // Zero deletions log nothing; only a positive count gets an info line.
    if (!deleted)
        core::log::warn(kTarget, "Notification cleanup failed (non-critical): {}", deleted.error().text());
    else if (*deleted > 0)
        core::log::info(kTarget, "Cleaned up {} old notifications", *deleted);
}

void reconcile_orphaned_meetings(DatabasePool pool) {
    // The time is split into whole seconds and leftover nanoseconds. For example, 1.25 s since the
    // epoch gives 1 second and 250000000 nanoseconds.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds);
    // One time stamp for both statements.
    const auto stamp = database::datetime_text::format(
        {seconds.count(), static_cast<std::uint32_t>(nanoseconds.count())}, "+00:00");

    // execute yields the number of changed rows, which the log lines below report.
    auto interrupted = pool.execute(
        "UPDATE meetings SET status = 'interrupted', updated_at = ? WHERE status IN ('recording', 'processing')", stamp);
    if (!interrupted)
        core::log::error(kTarget, "Startup orphan reconcile (status) failed: {}", interrupted.error().text());
    else if (*interrupted > 0)
        core::log::warn(kTarget,
                        "🧹 Startup reconcile: {} recording(s) were interrupted (crash/force-quit) and are being marked "
                        "'interrupted'; audio/transcript may be partial, check .checkpoints",
                        *interrupted);

    // This statement runs whether or not the status update succeeded.
    auto failed = pool.execute(
        "UPDATE meetings SET auto_summary_state = 'failed', updated_at = ? WHERE auto_summary_state IN ('requested', "
        "'running')",
        stamp);
    if (!failed)
        core::log::error(kTarget, "Startup orphan reconcile (summary) failed: {}", failed.error().text());
    else if (*failed > 0)
        core::log::info(kTarget, "🧹 Startup reconcile: cleared {} stuck summary state(s)", *failed);
}

}  // namespace velmaris::shell
