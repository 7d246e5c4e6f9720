// The reminder scheduler on a fake clock in a fixed time zone: the launch
// event, one daily reminder at its hour (also across daylight-saving
// changes and restarts), the immediate reminder and the summary texts.
#include "action_items/scheduler.hpp"

#include "action_items_fixture.hpp"
#include "core/runtime.hpp"
#include "records/notification_records.hpp"

namespace velmaris::action_items::testing {
namespace {

// Adds helpers that drive a scheduler on the fixture's fake clock and count the reminders it has
// stored.
class SchedulerTest : public ActionItemsTest {
protected:
    // Ticks once a minute from now until `until` (unix seconds).
    void tick_until(ActionItemsScheduler& scheduler, std::int64_t until) {
        // The clock moves one minute per pass, so ticks land on whole minutes strictly before
        // `until`: from 8:30, with `until` at 8:59 plus 30 seconds, it ticks 30 times from 8:30 to
        // 8:59 and never at 9:00.
        while (clock_->now() < WallTime(std::chrono::seconds(until))) {
            scheduler.tick();
            clock_->advance(std::chrono::minutes(1));
        }
    }
    std::int64_t reminders() const {
        return integer("SELECT COUNT(*) FROM notifications WHERE category = 'action_items'");
    }
    void set_reminder_time(const std::string& time) {
        auto settings = slot_->manager->get_settings();
        settings.action_items_reminder_time = time;
        ASSERT_TRUE(slot_->manager->update_settings(settings));
    }
};

TEST(ReminderTexts, SummaryCountsAndPluralEndings) {
    const struct {
        std::int64_t overdue, due_today;
        const char* body;
    } cases[] = {
        {1, 0, "You have 1 overdue action item"},   {2, 0, "You have 2 overdue action items"},
        {0, 1, "You have 1 action item due today"}, {0, 3, "You have 3 action items due today"},
        {2, 1, "You have 2 overdue and 1 due today"},
    };
    // The text is singular at 1 and plural above it; with both counts set it names both and drops
    // the words action items.
    for (const auto& c : cases) EXPECT_EQ(reminder_summary(c.overdue, c.due_today), c.body);
    // Only dates before the given day are overdue; the two dates equal to it are not.
    EXPECT_EQ(count_due({"2026-06-09", "2026-06-10", "2026-06-10"}, "2026-06-10").overdue, 1);
    // Names map to 9, 14 and 23, and matching is case-sensitive, so Afternoon, an unknown name and
    // the empty string all fall back to 9.
    for (const auto& [time, hour] : std::vector<std::pair<std::string, int>>{
             {"morning", 9}, {"afternoon", 14}, {"at_due", 23}, {"Afternoon", 9}, {"evening", 9}, {"", 9}})
        EXPECT_EQ(records::action_items_reminder_hour(time), hour) << time;
}

// Only open items count: the earlier date is overdue and the current day is due today, while the
// later date and the completed item are left out; the counts go out as an event, not as a stored
// notification.
TEST_F(SchedulerTest, LaunchCheckAnnouncesCountsWithoutANotification) {
    start_manager();
    add_item("ai-late", std::nullopt, "late", "medium", std::string("2026-06-09"));
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    add_item("ai-later", std::nullopt, "later", "medium", std::string("2026-06-11"));
    add_item("ai-done", std::nullopt, "done", "medium", std::string("2026-06-01"), true);
    ActionItemsScheduler scheduler(h.app());
    scheduler.launch_check();
    ASSERT_EQ(h.events(std::string(kDueReminderEvent)).size(), 1u);
    EXPECT_EQ(h.events(std::string(kDueReminderEvent))[0].payload.dump(), R"({"overdue":1,"due_today":1})");
    EXPECT_EQ(reminders(), 0);
}

TEST_F(SchedulerTest, DailyReminderFiresOnceAtItsHour) {
    start_manager();
    add_item("ai-late", std::nullopt, "late", "medium", std::string("2026-06-09"));
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    clock_->set(local_time(2026, 6, 10, 8, 30));
    ActionItemsScheduler scheduler(h.app());
    tick_until(scheduler, local_time(2026, 6, 10, 8, 59) + 30);
    EXPECT_EQ(reminders(), 0);
    tick_until(scheduler, local_time(2026, 6, 10, 23, 59) + 30);
    // From 9:00 to 23:59 the scheduler ticks 900 times, yet exactly one reminder is stored.
    EXPECT_EQ(reminders(), 1);
    EXPECT_EQ(text("SELECT title FROM notifications"), "Action Items");
    EXPECT_EQ(text("SELECT body FROM notifications"), "You have 1 overdue and 1 due today");
    EXPECT_EQ(text("SELECT priority FROM notifications"), "high");
    EXPECT_EQ(text("SELECT action_url FROM notifications"), "/action-items?filter=overdue");
    ASSERT_EQ(h.events(std::string(kDueReminderEvent)).size(), 1u);
    ASSERT_EQ(h.backend().notifier->shown().size(), 1u);
}

TEST_F(SchedulerTest, OneReminderPerDayAcrossDaylightSavingChanges) {
    start_manager();
    set_reminder_time("at_due");
    add_item("ai-late", std::nullopt, "late", "medium", std::string("2026-01-01"));
    // Each entry opens a two-day window around a change in the fixture's zone; `before` is read
    // for each window because the earlier window's rows stay in the table.
    for (const auto& [year, month, day] : {std::tuple{2026, 3, 28}, std::tuple{2026, 10, 24}}) {
        const auto before = reminders();
        // Two local days around the change, minute by minute.
        clock_->set(local_time(year, month, day, 0));
        ActionItemsScheduler scheduler(h.app());
        // The limit is one minute before midnight two days on, so ticks run from midnight to 23:58
        // of the second day: both 23:00 hours are reached and the third day never starts.
        tick_until(scheduler, local_time(year, month, day + 2, 0) - 60);
        // One reminder per local day, whether that day is an hour short or an hour long.
        EXPECT_EQ(reminders() - before, 2) << month;
    }
    // The late-evening hour counts in local time: nothing before 23:00 on the short day.
    clock_->set(local_time(2027, 3, 28, 22, 59));
    ActionItemsScheduler scheduler(h.app());
    const auto before = reminders();
    scheduler.tick();
    EXPECT_EQ(reminders(), before);
    clock_->set(local_time(2027, 3, 28, 23, 0));
    scheduler.tick();
    // On this day 23:00 local is only 22 hours after midnight, so counting elapsed hours would
    // send nothing here; the reminder shows the hour is read on the local clock.
    EXPECT_EQ(reminders(), before + 1);
}

// At 10, past the default hour, the first scheduler sends the day's reminder; a new scheduler on
// the same database sends nothing more, so the reminded day is kept outside the scheduler object.
TEST_F(SchedulerTest, ARestartNeitherRepeatsNorLosesTheDaysReminder) {
    start_manager();
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    clock_->set(local_time(2026, 6, 10, 10));
    {
        ActionItemsScheduler first(h.app());
        first.tick();
    }
    EXPECT_EQ(reminders(), 1);
    ActionItemsScheduler restarted(h.app());
    restarted.tick();
    EXPECT_EQ(reminders(), 1);
    // Stopped before the next day's hour, started again after it: reminded once.
    clock_->set(local_time(2026, 6, 11, 8));
    restarted.tick();
    clock_->set(local_time(2026, 6, 11, 12));
    ActionItemsScheduler next_day(h.app());
    next_day.tick();
    next_day.tick();
    EXPECT_EQ(reminders(), 2);
}

TEST_F(SchedulerTest, NothingIsMarkedWhileTheManagerOrDatabaseIsMissing) {
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    ActionItemsScheduler scheduler(h.app());
    scheduler.tick();  // no manager yet
    start_manager();
    // The tick with no manager must not record the day as reminded, or this tick would send
    // nothing.
    scheduler.tick();
    EXPECT_EQ(reminders(), 1);

    // A fresh application whose database is not set up yet at the first due tick.
    velmaris::testing::HeadlessApp late;
    auto slot = std::make_shared<shell::NotificationManagerSlot>();
    late.app().state().manage(slot);
    // The notification manager is set up, but no AppState is managed yet, so the scheduler has no
    // database to read.
    ASSERT_TRUE(late.invoke("initialize_notification_manager_manual").ok);
    ActionItemsScheduler waiting(late.app());
    waiting.tick();
    EXPECT_TRUE(late.events(std::string(kDueReminderEvent)).empty());
    late.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
    // The first half of the test already reminded today in the shared database; setting the stored
    // day back by one makes today due again for `waiting`.
    run("UPDATE user_preferences SET value = '2026-06-09' WHERE key = ?", kLastReminderKey);
    waiting.tick();
    EXPECT_EQ(late.events(std::string(kDueReminderEvent)).size(), 1u);
}

// With due notifications off, the launch check still announces the counts, but neither the tick
// nor a due date of today stores a reminder.
TEST_F(SchedulerTest, SwitchedOffRemindersSendNothing) {
    auto manager = start_manager();
    auto settings = manager->get_settings();
    settings.action_items_due_notifications = false;
    ASSERT_TRUE(manager->update_settings(settings));
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    ActionItemsScheduler scheduler(h.app());
    scheduler.launch_check();
    scheduler.tick();
    ok("action_items_set_due_date", {{"itemId", "ai-today"}, {"dueDate", "2026-06-10"}});
    ASSERT_TRUE(core::runtime().wait_idle(std::chrono::seconds(5)));
    EXPECT_EQ(h.events(std::string(kDueReminderEvent)).size(), 1u);
    EXPECT_EQ(reminders(), 0);
}

TEST_F(SchedulerTest, TodaysDueDateRemindsAtOnceOnlyAfterTheHour) {
    start_manager();
    add_item("ai-1", std::nullopt, "Call the bank");
    add_item("ai-done", std::nullopt, "Done already", "medium", std::nullopt, true);
    // At 8 the default hour of 9 has not come, so a due date of today sends nothing yet.
    clock_->set(local_time(2026, 6, 10, 8));
    ok("action_items_set_due_date", {{"itemId", "ai-1"}, {"dueDate", "2026-06-10"}});
    ASSERT_TRUE(core::runtime().wait_idle(std::chrono::seconds(5)));
    EXPECT_EQ(reminders(), 0);

    clock_->set(local_time(2026, 6, 10, 10));
    ok("action_items_set_due_date", {{"itemId", "ai-1"}, {"dueDate", "2026-06-10"}});
    ok("action_items_set_due_date", {{"itemId", "ai-1"}, {"dueDate", "2026-06-11"}});
    ok("action_items_set_due_date", {{"itemId", "ai-done"}, {"dueDate", "2026-06-10"}});
    ASSERT_TRUE(core::runtime().wait_idle(std::chrono::seconds(5)));
    // Exactly one reminder results from these three calls, although the open item was set to today
    // a second time.
    EXPECT_EQ(reminders(), 1);
    EXPECT_EQ(text("SELECT body FROM notifications"), "Reminder: \"Call the bank\" is due today");
    EXPECT_EQ(text("SELECT action_url FROM notifications"), std::nullopt);
    EXPECT_TRUE(h.events(std::string(kDueReminderEvent)).empty());
}

TEST_F(SchedulerTest, TheLoopRunsOnTheRuntimesTimers) {
    start_manager();
    add_item("ai-today", std::nullopt, "today", "medium", std::string("2026-06-10"));
    auto loop = ActionItemsScheduler::run(h.app(), {std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
    EXPECT_TRUE(h.wait_for_event(std::string(kDueReminderEvent)));
    for (int i = 0; i < 200 && reminders() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A further 100 ms lets later timer rounds run, so a repeated reminder would show in the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reminders(), 1);
    EXPECT_EQ(h.events(std::string(kDueReminderEvent)).size(), 2u);
    loop->stop();
    // Stopping and then waiting for idle keeps timer work from running after the test ends.
    ASSERT_TRUE(core::runtime().wait_idle(std::chrono::seconds(5)));
}

}  // namespace
}  // namespace velmaris::action_items::testing
