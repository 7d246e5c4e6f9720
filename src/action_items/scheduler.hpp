// The reminder scheduler: five seconds after launch it announces the due
// and overdue counts to the page; then, every minute, once per local day at
// the hour the notification settings name, it sends one summary
// notification with the same event. The reminded day is kept in the user
// preferences, so a restart neither repeats nor loses the day's reminder.
// A day counts as reminded only once its due items could be read.
//
// Log target app_lib::action_items::scheduler; every line begins with
// "[ActionItemsScheduler]".
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "notifications/notification.hpp"
#include "records/event_payloads.hpp"

namespace velmaris::action_items {

inline constexpr std::string_view kDueReminderEvent = "action-items-due-reminder";
// The user-preference key holding the local date of the last daily reminder.
inline constexpr std::string_view kLastReminderKey = "action_items_last_reminder_date";

struct SchedulerTimings {
    std::chrono::milliseconds start_delay{5000};
    std::chrono::milliseconds period{60000};
};

class ActionItemsScheduler : public std::enable_shared_from_this<ActionItemsScheduler> {
public:
    explicit ActionItemsScheduler(framework::App& app) : app_(app) {}

    // Starts the loop on the runtime's timers; it lives until the runtime
    // shuts down or stop() is called.
    static std::shared_ptr<ActionItemsScheduler> run(framework::App& app, SchedulerTimings timings = {});
    // Later timers do nothing (a tick under way finishes).
    void stop() { stopped_ = true; }
    // The single-item reminder for an item given today's date.
    static void fire_immediate_reminder(framework::App& app, std::string text);

    void launch_check();
    void tick();

private:
    void schedule_tick(std::chrono::milliseconds period);

    framework::App& app_;
    std::mutex lock_;
    std::optional<std::string> last_reminder_date_;
    std::atomic<bool> stopped_{false};
};

// "You have 2 overdue and 1 due today", …
std::string reminder_summary(std::int64_t overdue, std::int64_t due_today);
notifications::Notification reminder_notification(std::string body);
// Splits due rows into overdue and due-today counts against `today`.
records::DueItemCounts count_due(const std::vector<std::string>& due_dates, std::string_view today);

}  // namespace velmaris::action_items
