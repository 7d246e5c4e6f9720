// The manager's send path against a real database and the recording
// notifier: the category filter, the history row, the announcement, and
// what holds delivery back.
#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.hpp"
#include "unit/notifications/notification_fixture.hpp"

namespace velmaris::notifications {
namespace {

using K = NotificationType::Kind;

// Uses the shared fixture's app, database and recording notifier unchanged.
class ManagerTest : public testing::NotificationFixture {};

// Builds a notification of the given kind with a fixed title and body. Priority defaults to
// Normal.
Notification of_kind(K kind, NotificationPriority priority = NotificationPriority::Normal) {
    auto n = Notification::make("Title", "Body", notification_type(kind));
    n.priority = priority;
    return n;
}

// On first start, the file gets defaults with permission granted. The in-memory settings keep
// permission false until request_permission is called. Consent stays false in both.
TEST_F(ManagerTest, FirstStartWritesDefaultsAndGrantsPermissionInTheFileOnly) {
    velmaris::testing::LogCapture logs;
    auto manager = init_notification_manager(app_.app());
    ASSERT_TRUE(manager.has_value()) << manager.error().message;
    EXPECT_TRUE((*manager)->is_initialized());
    EXPECT_TRUE(logs.contains("First launch detected, notification consent will be requested by UI"));
    auto file = (*manager)->settings_store().load();
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->system_permission_granted);
    EXPECT_FALSE(file->consent_given);
    EXPECT_FALSE((*manager)->get_settings().system_permission_granted);  // memory follows only request_permission
}

// Recording-stopped is off by default, so that send succeeds but stores and announces nothing.
// After the update, NotesReady is filtered along with transcription-complete, so the two share a
// switch. Action items follow the top-level action_items_due_notifications flag. The final counts
// show each category got one row: recording from the last send, action items from the first round.
TEST_F(ManagerTest, CategoryTableDecidesWhatIsStored) {
    auto manager = consented_manager();
    // Defaults: recording-stopped is off, the rest on.
    ASSERT_TRUE(manager->send_notification(of_kind(K::RecordingStopped)));
    EXPECT_EQ(count_rows(), 0);
    EXPECT_TRUE(app_.events("notification-stored").empty());
    for (const auto kind : {K::TranscriptionComplete, K::NotesReady, K::ActionItemReminder, K::Test})
        ASSERT_TRUE(manager->send_notification(of_kind(kind)));
    EXPECT_EQ(count_rows(), 4);

    auto settings = manager->get_settings();
    settings.notification_preferences.show_transcription_complete = false;
    settings.action_items_due_notifications = false;
    settings.notification_preferences.show_recording_stopped = true;
    ASSERT_TRUE(manager->update_settings(settings));
    for (const auto kind : {K::TranscriptionComplete, K::NotesReady, K::ActionItemReminder})
        ASSERT_TRUE(manager->send_notification(of_kind(kind)));
    EXPECT_EQ(count_rows(), 4);
    ASSERT_TRUE(manager->send_notification(of_kind(K::RecordingStopped)));
    EXPECT_EQ(count_rows("category = 'recording'"), 1);
    EXPECT_EQ(count_rows("category = 'action_items'"), 1);
}

TEST_F(ManagerTest, StoredRowIsAnnouncedShownAndMarkedDelivered) {
    auto manager = consented_manager();
    auto n = of_kind(K::Test, NotificationPriority::High);
    n.id = "page-id";
    // The page-supplied id is not kept. Both rows get fresh 36-character ids that differ, even
    // though the same notification is sent twice.
    ASSERT_TRUE(manager->send_notification(n));
    n.action_url = "/meeting-details?id=m1";
    ASSERT_TRUE(manager->send_notification(n));

    // IS NULL is 1 for the row without action_url, so sorting it descending puts that row first.
    const auto rows = db_.pool().fetch_all(
        "SELECT id, priority, delivered, action_url, metadata FROM notifications ORDER BY action_url IS NULL DESC");
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    const auto first_id = (*rows)[0].get<std::string>("id").value();
    EXPECT_EQ(first_id.size(), 36u);
    EXPECT_NE(first_id, (*rows)[1].get<std::string>("id").value());
    EXPECT_EQ((*rows)[0].get<std::string>("priority").value(), "high");
    EXPECT_EQ((*rows)[0].get<std::int64_t>("delivered").value(), 1);
    EXPECT_FALSE((*rows)[0].get<std::optional<std::string>>("action_url").value());
    EXPECT_EQ((*rows)[1].get<std::optional<std::string>>("action_url").value(), "/meeting-details?id=m1");
    EXPECT_FALSE((*rows)[1].get<std::optional<std::string>>("metadata").value());

    const auto events = app_.events("notification-stored");
    ASSERT_EQ(events.size(), 2u);
    // Each announcement carries the running unread count after its own row was stored.
    EXPECT_EQ(events[0].payload.dump(), R"({"unread_count":1})");
    EXPECT_EQ(events[1].payload.dump(), R"({"unread_count":2})");
    ASSERT_EQ(notifier().shown().size(), 2u);
    EXPECT_EQ(notifier().shown()[0].title, "Title");
    EXPECT_EQ(notifier().shown()[0].body, "Body");
}

// Without consent and permission, even a Critical notification is stored and announced but not
// shown. Under manual DND, High is held back while Critical is shown and marked delivered.
TEST_F(ManagerTest, ConsentPermissionAndDoNotDisturbHoldDeliveryBack) {
    auto manager = start_manager();  // consent and permission still false in memory
    ASSERT_TRUE(manager->send_notification(of_kind(K::Test, NotificationPriority::Critical)));
    EXPECT_EQ(count_rows("delivered = 0"), 1);
    EXPECT_EQ(app_.events("notification-stored").size(), 1u);
    EXPECT_TRUE(notifier().shown().empty());

    ASSERT_TRUE(manager->set_consent(true));
    ASSERT_TRUE(manager->request_permission());
    ASSERT_TRUE(manager->set_manual_dnd(true));
    EXPECT_TRUE(manager->is_dnd_active());
    ASSERT_TRUE(manager->send_notification(of_kind(K::Test, NotificationPriority::High)));
    EXPECT_TRUE(notifier().shown().empty());
    ASSERT_TRUE(manager->send_notification(of_kind(K::Test, NotificationPriority::Critical)));
    EXPECT_EQ(notifier().shown().size(), 1u);
    EXPECT_EQ(count_rows("delivered = 1"), 1);

    ASSERT_TRUE(manager->set_manual_dnd(false));
    EXPECT_FALSE(manager->is_dnd_active());  // respecting the desktop's DND holds nothing back here
    EXPECT_TRUE(manager->get_settings().respect_do_not_disturb);
}

// The row is stored and announced before the show is tried, so a failed show leaves it
// undelivered. The notifier's message is passed through unchanged.
TEST_F(ManagerTest, FailedShowKeepsTheRowUndeliveredAndReportsTheCause) {
    auto manager = consented_manager();
    notifier().failures().fail("show", "Failed to show notification: no notification server");
    auto sent = manager->send_notification(of_kind(K::Test));
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error().message, "Failed to show notification: no notification server");
    EXPECT_EQ(count_rows("delivered = 0"), 1);
    EXPECT_EQ(app_.events("notification-stored").size(), 1u);

    notifier().failures().fail("show", "bus gone");
    // The test-notification path adds its own prefix to the notifier's text.
    EXPECT_EQ(manager->show_test_notification().error().message, "Failed to show notification: bus gone");
}

// A bare app with a slot but no database behind it. Sending still shows the notification and logs
// that it cannot persist it. Nothing is announced, because nothing was stored.
TEST_F(ManagerTest, WithoutTheDatabaseTheNotificationIsStillShown) {
    velmaris::testing::HeadlessApp bare;
    auto slot = std::make_shared<shell::NotificationManagerSlot>();
    bare.app().state().manage(slot);
    auto manager = init_notification_manager(bare.app());
    ASSERT_TRUE(manager.has_value());
    ASSERT_TRUE((*manager)->set_consent(true));
    ASSERT_TRUE((*manager)->request_permission());
    velmaris::testing::LogCapture logs;
    ASSERT_TRUE((*manager)->send_notification(of_kind(K::Test)));
    EXPECT_TRUE(logs.contains("Cannot persist notification: AppState not available"));
    EXPECT_EQ(bare.backend().notifier->shown().size(), 1u);
    EXPECT_TRUE(bare.events("notification-stored").empty());
}

// The manager has no consent and is under manual DND, yet the test notification is shown with a
// fixed title and body and leaves no history row.
TEST_F(ManagerTest, TestNotificationIgnoresConsentAndDoNotDisturbAndStoresNothing) {
    auto manager = start_manager();
    ASSERT_TRUE(manager->set_manual_dnd(true));
    ASSERT_TRUE(manager->show_test_notification());
    ASSERT_EQ(notifier().shown().size(), 1u);
    EXPECT_EQ(notifier().shown()[0].title, "Velmaris");
    EXPECT_EQ(notifier().shown()[0].body, "This is a test notification to verify the system is working correctly");
    EXPECT_EQ(count_rows(), 0);
}

// A second manager built from the same app reads manual_dnd_mode back from the file the first one
// saved.
TEST_F(ManagerTest, SettingsSavedAtConstructionSurviveARestart) {
    auto manager = start_manager();
    ASSERT_TRUE(manager->set_manual_dnd(true));
    auto again = NotificationManager::create(app_.app());
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE((*again)->get_settings().manual_dnd_mode);
}

}  // namespace
}  // namespace velmaris::notifications

namespace velmaris::notifications {
namespace {

class RecordingStoppedTest : public testing::NotificationFixture {};

// With no manager in the slot, announce_recording_stopped reads the settings file itself. It skips
// when the switch is off. When the switch is on, it shows a fixed message through the notifier
// without storing a row.
TEST_F(RecordingStoppedTest, WithoutAManagerTheFallbackFollowsTheSettingsFile) {
    velmaris::testing::LogCapture logs;
    announce_recording_stopped(app_.app());  // defaults: recording-stopped is off
    EXPECT_TRUE(logs.contains("Recording stopped notification is disabled in settings, skipping fallback"));
    EXPECT_TRUE(notifier().shown().empty());

    auto on = NotificationSettings::defaults();
    on.notification_preferences.show_recording_stopped = true;
    ASSERT_TRUE(NotificationSettingsStore::open(app_.app().paths()).value()->save(on));
    announce_recording_stopped(app_.app());
    ASSERT_EQ(notifier().shown().size(), 1u);
    EXPECT_EQ(notifier().shown()[0].title, "Velmaris");
    EXPECT_EQ(notifier().shown()[0].body, "Recording has stopped");
    EXPECT_EQ(count_rows(), 0);
}

// With a manager, the announcement goes through the ordinary send path. It is stored under the
// recording category, with a different body from the fallback.
TEST_F(RecordingStoppedTest, WithAManagerItIsAnOrdinaryRecordingNotification) {
    auto manager = consented_manager();
    auto settings = manager->get_settings();
    settings.notification_preferences.show_recording_stopped = true;
    ASSERT_TRUE(manager->update_settings(settings));
    announce_recording_stopped(app_.app());
    EXPECT_EQ(count_rows("category = 'recording' AND body = 'Recording has been stopped and saved'"), 1);
    ASSERT_EQ(notifier().shown().size(), 1u);
}

}  // namespace
}  // namespace velmaris::notifications

namespace velmaris::notifications {
namespace {

// A settings file that cannot be written: its folder is a plain file.
class UnwritableSettingsTest : public testing::NotificationFixture {
protected:
    // The settings path lies under blocker_, which is a plain file, so no save can succeed. The
    // manager is built directly with defaults, so nothing has been saved yet.
    UnwritableSettingsTest() {
        std::ofstream(blocker_) << "not a folder";
        manager_ = std::make_shared<NotificationManager>(
            app_.app(), std::make_shared<NotificationSettingsStore>(blocker_ / "notifications.json"),
            NotificationSettings::defaults());
    }
    // Member initialisers run before the constructor body, so the path is ready when the
    // constructor writes the blocking file.
    std::filesystem::path blocker_ = app_.root().path() / "blocked";
    std::shared_ptr<NotificationManager> manager_;
};

// Each setter saves before changing memory, so every failed save leaves the in-memory settings
// equal to the defaults.
TEST_F(UnwritableSettingsTest, FailedSavesLeaveMemoryAsItWas) {
    EXPECT_FALSE(manager_->set_manual_dnd(true));
    EXPECT_FALSE(manager_->is_dnd_active());
    EXPECT_FALSE(manager_->set_consent(true));
    EXPECT_FALSE(manager_->request_permission());
    auto changed = NotificationSettings::defaults();
    changed.notification_sound = false;
    EXPECT_FALSE(manager_->update_settings(changed));
    EXPECT_EQ(core::record::to_text(manager_->get_settings()), core::record::to_text(NotificationSettings::defaults()));
}

// initialize fails while the folder cannot be created, and a send then fails before storing
// anything. Once blocker_ becomes a directory, the next send retries initialisation, succeeds and
// stores its row.
TEST_F(UnwritableSettingsTest, ASendRetriesTheFailedInitialisation) {
    EXPECT_FALSE(manager_->initialize());
    EXPECT_FALSE(manager_->is_initialized());
    auto test = Notification::make("T", "B", notification_type(NotificationType::Kind::Test));
    EXPECT_FALSE(manager_->send_notification(test));
    EXPECT_EQ(count_rows(), 0);

    std::filesystem::remove(blocker_);
    std::filesystem::create_directory(blocker_);
    EXPECT_TRUE(manager_->send_notification(test));
    EXPECT_TRUE(manager_->is_initialized());
    EXPECT_EQ(count_rows(), 1);
}

}  // namespace
}  // namespace velmaris::notifications
