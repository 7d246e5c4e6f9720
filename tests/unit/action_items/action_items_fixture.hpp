// The whole application without a display on a migrated database, with the
// notification manager slot as the program places it, a fake wall clock in
// a fixed time zone (Central European, with its daylight-saving rules), and
// helpers to write meetings and items directly.
#pragma once

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "action_items/clock.hpp"
#include "lib/managed_slots.hpp"
#include "notifications/manager.hpp"
#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::action_items::testing {

// A wall clock that tests control. The value is atomic, so a test can set or advance it while
// other threads read it.
class FakeClock final : public Clock {
public:
    // Reads zero seconds until set is called.
    WallTime now() const override { return WallTime(std::chrono::seconds(seconds_.load())); }
    void set(std::int64_t unix_seconds) { seconds_ = unix_seconds; }
    void advance(std::chrono::seconds by) { seconds_ += by.count(); }

private:
    std::atomic<std::int64_t> seconds_{0};
};

// Unix seconds of a local time in the fixture's zone.
inline std::int64_t local_time(int year, int month, int day, int hour, int minute = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // A value of -1 lets mktime decide daylight saving from the zone's rules. So a June time falls
    // in summer time and a January time in standard time.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

class ActionItemsTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    ActionItemsTest() {
        // TZ is set and tzset is called before local_time runs, so the starting time is computed
        // in the fixture's zone. The change is process-wide and stays after the test.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
        clock_->set(local_time(2026, 6, 10, 10));
        // The slot is placed empty. initialize_notification_manager_manual fills its manager,
        // which start_manager then reads.
        h.app().state().manage(slot_);
        place_app_state();
    }

    // Places a fresh AppState over the migrated database's manager.
    void place_app_state() { h.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()})); }

    const database::sql::Pool& pool() const override { return db_.pool(); }

    core::Json ok(const std::string& name, core::Json args = core::Json::object()) {
        auto reply = h.invoke(name, std::move(args));
        // handled and ok are checked together, so an unknown command fails here as well.
        EXPECT_TRUE(reply.handled && reply.ok) << name << ": " << reply.value.dump();
        return reply.value;
    }
    std::string error(const std::string& name, core::Json args = core::Json::object()) {
        auto reply = h.invoke(name, std::move(args));
        EXPECT_TRUE(reply.handled && !reply.ok) << name << " unexpectedly answered " << reply.value.dump();
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }

    // A manager with consent and permission, as after a normal start.
    std::shared_ptr<notifications::NotificationManager> start_manager() {
        EXPECT_TRUE(h.invoke("initialize_notification_manager_manual").ok);
        auto manager = slot_->manager;
        // Consent is given before permission is requested, the order a normal start uses.
        EXPECT_TRUE(manager->set_consent(true));
        EXPECT_TRUE(manager->request_permission());
        return manager;
    }

    void add_meeting(std::string_view id, std::string_view title) const {
        // The fixed creation and update times give every meeting the same known timestamps.
        run("INSERT INTO meetings (id, title, created_at, updated_at) VALUES (?, ?, '2026-06-01T09:00:00+00:00', "
            "'2026-06-01T09:00:00+00:00')",
            id, title);
    }
    void add_item(std::string_view id, std::optional<std::string> meeting, std::string_view text,
                  std::string_view priority = "medium", std::optional<std::string> due = std::nullopt,
                  bool completed = false, std::string_view created = "2026-06-09 08:00:00") const {
        // completed is stored as 1 or 0. The default creation time is the day before the clock's
        // starting date.
        run("INSERT INTO action_items (id, meeting_id, text, priority, due_date, is_completed, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            id, meeting, text, priority, due, completed ? 1 : 0, created);
    }

    std::vector<std::string> ids_of(const core::Json& items) const {
        std::vector<std::string> ids;
        // Keeps the order of the answered items, so a test can compare orderings.
        for (const auto& item : items) ids.push_back(item["id"].get<std::string>());
        return ids;
    }

    // Member order matters. db_ is built before h, and clock_ before scoped_clock_, which installs
    // it. Destruction runs in reverse, so the clock is uninstalled before anything else goes.
    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp h;
    std::shared_ptr<shell::NotificationManagerSlot> slot_ = std::make_shared<shell::NotificationManagerSlot>();
    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    ScopedClock scoped_clock_{clock_};
};

}  // namespace velmaris::action_items::testing
