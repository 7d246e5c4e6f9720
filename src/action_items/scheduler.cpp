/*
 * Runs the action-item reminders on runtime timers. run waits the start delay, calls launch_check
 * once to emit the due and overdue counts, then chains tick calls one period apart through
 * schedule_tick. Each tick passes the notification-settings and reminder-hour gates before taking
 * lock_, which guards last_reminder_date_, the one value ticks share. Every timer reads stopped_
 * before doing anything. fire_immediate_reminder is static and uses none of this state.
 */
#include "action_items/scheduler.hpp"

#include "action_items/clock.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "database/repositories/action_item.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/database_access.hpp"
#include "notifications/manager.hpp"
#include "records/notification_records.hpp"

namespace velmaris::action_items {
namespace {

using database::repositories::ActionItem;
using database::repositories::ActionItemRepository;
using database::repositories::UserPreferencesRepository;

constexpr std::string_view kTarget = "app_lib::action_items::scheduler";

// Keeps one entry per item, in the same order; an item without a due date contributes an empty
// string rather than being dropped.
std::vector<std::string> due_dates_of(const std::vector<ActionItem>& items) {
    std::vector<std::string> dates;
    dates.reserve(items.size());
    for (const auto& item : items) dates.push_back(item.due_date.value_or(""));
    return dates;
}

void emit_counts(framework::App& app, const records::DueItemCounts& counts) {
    if (auto sent = app.events().emit(kDueReminderEvent, counts); !sent)
        core::log::error(kTarget, "[ActionItemsScheduler] Failed to emit due reminder event: {}", sent.error().message);
}

}  // namespace

// The wording depends on which counts are positive: 2 and 1 give "You have 2 overdue and 1 due
// today", 1 and 0 give "You have 1 overdue action item", and 0 and 3 give "You have 3 action items
// due today". Both zero falls through to the last form, which tick never asks for because it
// returns on an empty list.
std::string reminder_summary(std::int64_t overdue, std::int64_t due_today) {
    if (overdue > 0 && due_today > 0) return fmt::format("You have {} overdue and {} due today", overdue, due_today);
    if (overdue > 0) return fmt::format("You have {} overdue action item{}", overdue, overdue == 1 ? "" : "s");
    return fmt::format("You have {} action item{} due today", due_today, due_today == 1 ? "" : "s");
}

// Shared by the daily summary and the single-item reminder, so both get high priority, sound and a
// ten-second timeout.
notifications::Notification reminder_notification(std::string body) {
    notifications::NotificationType type;
    type.kind = notifications::NotificationType::Kind::ActionItemReminder;
    auto notification = notifications::Notification::make("Action Items", std::move(body), type);
    notification.priority = notifications::NotificationPriority::High;
    notification.timeout.kind = notifications::NotificationTimeout::Kind::Seconds;
    notification.timeout.seconds = 10;
    notification.sound = true;
    return notification;
}

// Compares the texts as strings, so dates must share one fixed-width form for the order to match
// the calendar. Anything that does not sort before today counts as due today: two earlier dates
// plus today itself give overdue 2 and due_today 1.
records::DueItemCounts count_due(const std::vector<std::string>& due_dates, std::string_view today) {
    records::DueItemCounts counts;
    for (const auto& date : due_dates) (date < today ? counts.overdue : counts.due_today) += 1;
    return counts;
}

// The timer lambda holds its own shared_ptr copy, so the scheduler outlives the caller's handle
// until the timer fires. With default timings the first check comes after 5000 ms and ticks follow
// every 60000 ms.
std::shared_ptr<ActionItemsScheduler> ActionItemsScheduler::run(framework::App& app, SchedulerTimings timings) {
    auto scheduler = std::make_shared<ActionItemsScheduler>(app);
    core::runtime().spawn_after(timings.start_delay, [scheduler, timings] {
        if (scheduler->stopped_) return;
        core::log::info(kTarget, "[ActionItemsScheduler] Starting...");
        scheduler->launch_check();
        scheduler->schedule_tick(timings.period);
    });
    return scheduler;
}

// Re-arms one timer at a time. The captured shared_from_this pointer keeps the object alive across
// waits, and a stopped scheduler returns without re-arming, which ends the chain.
void ActionItemsScheduler::schedule_tick(std::chrono::milliseconds period) {
    // Each wait starts when the previous tick has ended; missed minutes are not made up.
    core::runtime().spawn_after(period, [self = shared_from_this(), period] {
        if (self->stopped_) return;
        self->tick();
        self->schedule_tick(period);
    });
}

// Unlike tick, it ignores the notification settings and the reminder hour, sends no notification
// and leaves last_reminder_date_ untouched; with no pool or no due items it only logs.
void ActionItemsScheduler::launch_check() {
    const auto today = today_local_date();
    const auto pool = shell::app_pool(app_);
    if (!pool) {
        core::log::warn(kTarget, "[ActionItemsScheduler] AppState not available yet for launch check");
        return;
    }
    auto due = ActionItemRepository::list_due(*pool, today);
    if (!due) {
        core::log::error(kTarget, "[ActionItemsScheduler] Failed to query due items: {}", due.error().text());
        return;
    }
    if (due->empty()) {
        core::log::info(kTarget, "[ActionItemsScheduler] No due/overdue items on launch");
        return;
    }
    const auto counts = count_due(due_dates_of(*due), today);
    core::log::info(kTarget, "[ActionItemsScheduler] Launch check: {} overdue, {} due today", counts.overdue,
                    counts.due_today);
    emit_counts(app_, counts);
}

// Checks run cheapest first: a missing manager, disabled notifications or an hour before the
// reminder hour end the tick without locking. With a reminder hour of 9, a tick at 8:59 returns
// here, and every tick from 9:00 until midnight goes on to the date check.
void ActionItemsScheduler::tick() {
    const auto moment = local_moment(wall_now());
    const auto manager = notifications::current_manager(app_);
    if (!manager) return;
    const auto settings = manager->get_settings();
    if (!settings.action_items_due_notifications) return;
    if (moment.hour < records::action_items_reminder_hour(settings.action_items_reminder_time)) return;
    // The lock is held to the end of the tick, across the database reads and the send, so two
    // overlapping ticks cannot both pass the date check and remind twice.
    std::lock_guard lock(lock_);
    if (last_reminder_date_ == moment.date) return;
    // Until the database is ready the day stays open; the next tick tries again.
    const auto pool = shell::app_pool(app_);
    if (!pool) return;
    if (!last_reminder_date_) {
        // The day reminded before a restart counts as reminded.
        auto stored = UserPreferencesRepository::get(*pool, kLastReminderKey);
        if (stored && *stored) last_reminder_date_ = **stored;
        if (last_reminder_date_ == moment.date) return;
    }
    auto due = ActionItemRepository::list_due(*pool, moment.date);
    if (!due) {
        core::log::error(kTarget, "[ActionItemsScheduler] Failed to query due items: {}", due.error().text());
        return;
    }
    // The day is marked before anything is sent, so a failed notification or event is not retried.
    // If storing the preference fails, the in-memory date still blocks later ticks until a
    // restart.
    last_reminder_date_ = moment.date;
    if (auto stored = UserPreferencesRepository::set(*pool, kLastReminderKey, moment.date); !stored)
        core::log::warn(kTarget, "[ActionItemsScheduler] Failed to store the reminder date: {}", stored.error().text());
    if (due->empty()) return;
    const auto counts = count_due(due_dates_of(*due), moment.date);
    auto notification = reminder_notification(reminder_summary(counts.overdue, counts.due_today));
    notification.action_url = "/action-items?filter=overdue";
    if (const auto current = notifications::current_manager(app_)) {
        if (auto sent = current->send_notification(std::move(notification)); !sent)
            core::log::error(kTarget, "[ActionItemsScheduler] Failed to show notification: {}", sent.error().message);
    }
    emit_counts(app_, counts);
    core::log::info(kTarget, "[ActionItemsScheduler] Daily reminder fired: {} overdue, {} due today", counts.overdue,
                    counts.due_today);
}

// Shares only the settings gates with tick. From the reminder hour on it sends whether or not
// today's summary has fired, and a send failure is logged, never returned.
void ActionItemsScheduler::fire_immediate_reminder(framework::App& app, std::string text) {
    const auto manager = notifications::current_manager(app);
    if (!manager) return;
    const auto settings = manager->get_settings();
    if (!settings.action_items_due_notifications) return;
    // Before the reminder hour the day's reminder, still to come, counts the item.
    if (local_moment(wall_now()).hour < records::action_items_reminder_hour(settings.action_items_reminder_time))
        return;
    auto notification = reminder_notification(fmt::format("Reminder: \"{}\" is due today", text));
    if (auto sent = manager->send_notification(std::move(notification)); !sent) {
        core::log::error(kTarget, "[ActionItemsScheduler] Failed to show immediate reminder: {}", sent.error().message);
        return;
    }
    core::log::info(kTarget, "[ActionItemsScheduler] Fired immediate reminder for due-today item");
}

}  // namespace velmaris::action_items
