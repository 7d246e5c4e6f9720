// The whole application without a display, with a migrated database in
// AppState and an empty notification manager slot, as the program places
// them at start.
#pragma once

#include <gtest/gtest.h>

#include "lib/managed_slots.hpp"
#include "notifications/commands.hpp"
#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::notifications::testing {

class NotificationFixture : public ::testing::Test {
protected:
    NotificationFixture() {
        app_.app().state().manage(slot_);
        app_.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
    }

    framework::headless::RecordingNotifier& notifier() { return *app_.backend().notifier; }
    std::filesystem::path settings_file() const {
        return app_.root().path() / "config" / "velmaris" / "notifications.json";
    }
    // Initialises through the page's command and gives the manager.
    std::shared_ptr<NotificationManager> start_manager() {
        const auto reply = app_.invoke("initialize_notification_manager_manual");
        EXPECT_TRUE(reply.ok) << reply.value.dump();
        return slot_->manager;
    }
    // A manager with consent and permission, as after a normal start.
    std::shared_ptr<NotificationManager> consented_manager() {
        auto manager = start_manager();
        EXPECT_TRUE(manager->set_consent(true));
        EXPECT_TRUE(manager->request_permission());
        return manager;
    }
    std::int64_t count_rows(const std::string& where = "1") {
        return db_.pool().fetch_one("SELECT COUNT(*) FROM notifications WHERE " + where)->get<std::int64_t>(
                   std::size_t{0})
            .value();
    }

    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp app_;
    std::shared_ptr<shell::NotificationManagerSlot> slot_ = std::make_shared<shell::NotificationManagerSlot>();
};

}  // namespace velmaris::notifications::testing
