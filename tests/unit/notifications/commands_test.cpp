// The notification commands through the dispatcher, as the page calls them:
// the empty slot, set-up, status, do-not-disturb, display, settings, history.
#include <gtest/gtest.h>

#include <fstream>

#include "core/files.hpp"
#include "core/json_reader.hpp"
#include "support/log_capture.hpp"
#include "unit/notifications/notification_fixture.hpp"

namespace velmaris::notifications {
namespace {

using core::Json;

// Runs commands through app_.invoke, the same dispatcher the page calls. The ok and error helpers
// also assert each reply's outcome, so every call site checks only the value.
class NotificationCommandsTest : public testing::NotificationFixture {
protected:
    // Returns the value even when the call failed, after recording the failure. A test therefore
    // keeps running and reports any further differences.
    Json ok(const std::string& name, Json args = Json::object()) {
        const auto reply = app_.invoke(name, std::move(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.value.dump();
        return reply.value;
    }
    // Error replies are compared as text. A string value is returned as it is, and anything else
    // as its JSON dump.
    std::string error(const std::string& name, Json args = Json::object()) {
        const auto reply = app_.invoke(name, std::move(args));
        EXPECT_FALSE(reply.ok) << name;
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }
    // Dereferences the parse result without a check, so it is only for literals known to be valid
    // JSON.
    static Json json(const char* text) { return *core::parse_json(text); }
    // Type and priority are spliced in as raw JSON, so callers pass them with their quotes. A bad
    // spelling such as a lower-case "normal" thus reaches the command's own argument parser. The
    // doubled braces are fmt's escape for literal braces.
    Json test_notification(const char* type = "\"Test\"", const char* priority = "\"Normal\"") {
        return Json::parse(fmt::format(R"({{"notification":{{"title":"Hi","body":"There","notification_type":{},)"
                                       R"("priority":{},"timeout":"Default","sound":true,"actions":[]}}}})",
                                       type, priority));
    }
};

// With the slot empty, every manager command fails with the same text and leaves no trace: no
// history row, no settings file, nothing shown. is_notification_system_ready is the exception: it
// answers false instead of failing.
TEST_F(NotificationCommandsTest, EveryManagerCommandWaitsForAManager) {
    for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
             {"set_notification_consent", json(R"({"consent":true})")},
             {"request_notification_permission", Json::object()},
             {"get_notification_stats", Json::object()},
             {"clear_notifications", Json::object()},
             {"set_manual_dnd", json(R"({"enabled":true})")},
             {"get_system_dnd_status", Json::object()},
             {"is_dnd_active", Json::object()},
             {"show_test_notification", Json::object()},
             {"show_notification", test_notification()},
             {"set_notification_settings",
              Json{{"settings", core::record::to_json(NotificationSettings::defaults())}}},
             {"get_notification_settings", Json::object()}})
        EXPECT_EQ(error(name, args), "Notification manager not initialized") << name;
    EXPECT_EQ(ok("is_notification_system_ready"), Json(false));
    EXPECT_EQ(count_rows(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    EXPECT_TRUE(notifier().shown().empty());
}

// The capture starts after the first call, so the single expected line comes from the second call.
// The request is logged even when the slot already holds a manager, and that manager stays the
// same pointer.
TEST_F(NotificationCommandsTest, ManualInitialisationFillsTheSlotOnce) {
    EXPECT_EQ(ok("initialize_notification_manager_manual"), Json(nullptr));
    const auto first = slot_->manager;
    ASSERT_TRUE(first);
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("initialize_notification_manager_manual"), Json(nullptr));
    EXPECT_EQ(slot_->manager, first);
    EXPECT_EQ(logs.messages_of("app_lib::notifications::commands"),
              std::vector<std::string>{"Manual initialization of notification manager requested"});
    EXPECT_EQ(ok("is_notification_system_ready"), Json(true));
}

// Stats report the per-kind switches in notification_preferences, not the top-level flags. With
// recording_notifications off but show_recording_stopped on, recording reads as enabled. With
// meeting_reminders on but show_meeting_reminders off, reminders read as disabled.
TEST_F(NotificationCommandsTest, StatsReadTheFilterSwitchesNotTheTopLevelFlags) {
    auto manager = start_manager();
    auto settings = manager->get_settings();
    settings.recording_notifications = false;
    settings.notification_preferences.show_recording_stopped = true;
    settings.meeting_reminders = true;
    settings.notification_preferences.show_meeting_reminders = false;
    ASSERT_TRUE(manager->update_settings(settings));
    EXPECT_EQ(ok("get_notification_stats").dump(),
              R"({"consent_given":false,"manual_dnd_active":false,"meeting_reminders_enabled":false,)"
              R"("recording_notifications_enabled":true,"system_dnd_active":false,"system_permission_granted":false})");
    // Permission is granted and consent is then withdrawn. The later stats show the two are stored
    // and reported separately.
    EXPECT_EQ(ok("request_notification_permission"), Json(true));
    EXPECT_EQ(ok("set_notification_consent", json(R"({"consent":false})")), Json(nullptr));
    const auto stats = ok("get_notification_stats");
    EXPECT_EQ(stats["system_permission_granted"], Json(true));
    EXPECT_EQ(stats["consent_given"], Json(false));
    // A consent that is not a boolean fails argument parsing, and the message names the offending
    // key.
    EXPECT_NE(error("set_notification_consent", json(R"({"consent":"yes"})")).find("invalid args `consent`"),
              std::string::npos);
}

// With no manager yet, this command creates one, turns on consent and permission, and shows the
// test notification titled "Velmaris".
TEST_F(NotificationCommandsTest, AutoConsentTestBuildsAManagerAndShowsTheTest) {
    EXPECT_EQ(ok("test_notification_with_auto_consent"), Json(nullptr));
    ASSERT_EQ(notifier().shown().size(), 1u);
    EXPECT_EQ(notifier().shown()[0].title, "Velmaris");
    const auto stats = ok("get_notification_stats");
    EXPECT_EQ(stats["consent_given"], Json(true));
    EXPECT_EQ(stats["system_permission_granted"], Json(true));

    // The notifier fails once. The reply nests the show failure under the command's own prefix,
    // which gives two prefixes in a row.
    notifier().failures().fail("show", "no server", 1);
    EXPECT_EQ(error("test_notification_with_auto_consent"),
              "Failed to show test notification: Failed to show notification: no server");
}

// The flag is written to the settings file, then held in memory. get_system_dnd_status stays
// false, which shows is_dnd_active answers from the manual flag.
TEST_F(NotificationCommandsTest, ManualDoNotDisturbGoesToFileThenMemory) {
    start_manager();
    EXPECT_EQ(ok("set_manual_dnd", json(R"({"enabled":true})")), Json(nullptr));
    EXPECT_EQ(ok("is_dnd_active"), Json(true));
    EXPECT_EQ(ok("get_system_dnd_status"), Json(false));
    auto file = slot_->manager->settings_store().load();
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->manual_dnd_mode);

    // A corrupt file is replaced by the defaults with only the flag changed.
    std::ofstream(settings_file()) << "{broken";
    EXPECT_EQ(ok("set_manual_dnd", json(R"({"enabled":false})")), Json(nullptr));
    // The whole file is rewritten from defaults with manual_dnd_mode set to false, which for
    // defaults gives exactly the defaults' own text.
    EXPECT_EQ(core::read_whole_file(settings_file()).value(), settings_file_text(NotificationSettings::defaults()));
    EXPECT_EQ(ok("is_dnd_active"), Json(false));

    // A file that cannot be written (its folder replaced by a plain file) leaves memory as it was.
    std::filesystem::remove_all(settings_file().parent_path());
    std::ofstream(settings_file().parent_path()) << "not a folder";
    // The failed write leaves memory at false. The settings command then fails on the same write,
    // with its own prefix.
    EXPECT_TRUE(error("set_manual_dnd", json(R"({"enabled":true})")).starts_with("Failed to set manual DND: "));
    EXPECT_EQ(ok("is_dnd_active"), Json(false));
    EXPECT_TRUE(error("set_notification_settings",
                      Json{{"settings", core::record::to_json(NotificationSettings::defaults())}})
                    .starts_with("Failed to update settings: Failed to write "));
}

// The settings come back unchanged from get_notification_settings and are written to the file in
// the fixture's file format. 1440 minutes, one day, is the largest reminder accepted.
TEST_F(NotificationCommandsTest, SettingsRoundTripAndTheReminderLimit) {
    start_manager();
    auto settings = NotificationSettings::defaults();
    settings.consent_given = true;
    settings.action_items_snooze_minutes = 45;
    settings.notification_preferences.meeting_reminder_minutes = {1440};
    EXPECT_EQ(ok("set_notification_settings", Json{{"settings", core::record::to_json(settings)}}), Json(nullptr));
    EXPECT_EQ(ok("get_notification_settings").dump(), core::record::to_text(settings));
    EXPECT_EQ(core::read_whole_file(settings_file()).value(), settings_file_text(settings));

    auto refused = settings;
    // 1441 is one minute over the limit, so the whole update is refused even though 15 is valid,
    // and memory keeps the previous settings. The change log is written before validation, so the
    // refused show_recording_started value still appears in it.
    refused.notification_preferences.meeting_reminder_minutes = {15, 1441};
    refused.notification_preferences.show_recording_started = true;
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(error("set_notification_settings", Json{{"settings", core::record::to_json(refused)}}),
              "Failed to update settings: Meeting reminder cannot be more than 24 hours (1440 minutes)");
    EXPECT_TRUE(logs.contains("📝 Updating notification settings:"));
    EXPECT_TRUE(logs.contains("   show_recording_started: true"));
    EXPECT_EQ(ok("get_notification_settings").dump(), core::record::to_text(settings));

    // An empty reminder list passes the limit check.
    settings.notification_preferences.meeting_reminder_minutes.clear();
    EXPECT_EQ(ok("set_notification_settings", Json{{"settings", core::record::to_json(settings)}}), Json(nullptr));
}

TEST_F(NotificationCommandsTest, ShowNotificationGoesThroughTheManager) {
    start_manager();
    // Consent and permission come first, so delivery is not held back for the first send.
    ok("set_notification_consent", json(R"({"consent":true})"));
    ok("request_notification_permission");
    EXPECT_EQ(ok("show_notification", test_notification()), Json(nullptr));
    EXPECT_EQ(notifier().shown().size(), 1u);
    // A switched-off kind answers null and stores nothing.
    EXPECT_EQ(ok("show_notification", test_notification("\"RecordingStopped\"")), Json(nullptr));
    // Only the first send stored a row. The switched-off kind stored none.
    EXPECT_EQ(count_rows(), 1);
    // Priority names are matched case-sensitively, so "normal" fails enum parsing.
    EXPECT_NE(error("show_notification", test_notification("\"Test\"", "\"normal\"")).find("unknown variant"),
              std::string::npos);
    // The failing show still stores its row, left undelivered. Together with the first send's
    // delivered row, history holds two rows.
    notifier().failures().fail("show", "gone", 1);
    EXPECT_EQ(error("show_notification", test_notification()),
              "Failed to show notification: Failed to show notification: gone");
    EXPECT_EQ(count_rows("delivered = 0"), 1);
    // Clearing leaves the history alone.
    EXPECT_EQ(ok("clear_notifications"), Json(nullptr));
    EXPECT_EQ(count_rows(), 2);
}

// ---- history ----

class NotificationHistoryTest : public NotificationCommandsTest {
protected:
    // Writes rows straight into the history table, bypassing the manager. Category, priority and
    // delivered take whatever the table supplies, as the listing below shows.
    void insert(const std::string& id, const std::string& created_at, int is_read = 0) {
        ASSERT_TRUE(db_.pool().execute(
            "INSERT INTO notifications (id, title, body, is_read, created_at) VALUES (?, 't', 'b', ?, ?)", id,
            is_read, created_at));
    }
};

// Inserts 55 rows with rising created_at. The default page is the 50 newest, so n54 leads. Offset
// 53 with limit 2 gives n01 then n00, the two oldest. A limit of 4294967295 returns all rows,
// while -1, 1.5 and 4294967296 fail argument parsing. So limit and offset are read as unsigned
// 32-bit integers, and null counts as absent.
TEST_F(NotificationHistoryTest, ListingIsNewestFirstWithLimitAndOffset) {
    // Zero padding keeps the ids and times in the same order as text as they are as numbers.
    for (int i = 0; i < 55; ++i) insert(fmt::format("n{:02}", i), fmt::format("2026-01-01 00:{:02}:00", i));
    const auto all = ok("notifications_get_all");
    ASSERT_EQ(all.size(), 50u);
    EXPECT_EQ(all[0]["id"], "n54");
    EXPECT_EQ(all[0].dump(), R"({"id":"n54","title":"t","body":"b","category":"system","priority":"normal",)"
                             R"("isRead":false,"delivered":false,"actionUrl":null,"metadata":null,)"
                             R"("createdAt":"2026-01-01 00:54:00"})");
    EXPECT_EQ(ok("notifications_get_all", json(R"({"limit":null,"offset":null})")).size(), 50u);
    EXPECT_EQ(ok("notifications_get_all", json(R"({"limit":0})")).size(), 0u);
    EXPECT_EQ(ok("notifications_get_all", json(R"({"offset":100})")).size(), 0u);
    const auto page = ok("notifications_get_all", json(R"({"limit":2,"offset":53})"));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1]["id"], "n00");
    EXPECT_EQ(ok("notifications_get_all", json(R"({"limit":4294967295})")).size(), 55u);
    for (const char* bad : {R"({"limit":-1})", R"({"limit":1.5})", R"({"offset":4294967296})"})
        EXPECT_NE(error("notifications_get_all", json(bad)).find("invalid args"), std::string::npos) << bad;
}

// Marking or deleting an unknown id succeeds silently. Of the commands run here, only delete_all
// announces notification-stored, with an unread_count of 0. Marking and single deletes announce
// nothing.
TEST_F(NotificationHistoryTest, MarkingAndDeleting) {
    insert("a", "2026-01-01 00:00:00");
    insert("b", "2026-01-01 00:00:01");
    insert("c", "2026-01-01 00:00:02", 1);
    EXPECT_EQ(ok("notifications_get_unread_count"), Json(2));
    EXPECT_EQ(ok("notifications_mark_read", json(R"({"id":"a"})")), Json(nullptr));
    EXPECT_EQ(ok("notifications_mark_read", json(R"({"id":"nope"})")), Json(nullptr));
    EXPECT_EQ(ok("notifications_get_unread_count"), Json(1));
    EXPECT_EQ(ok("notifications_mark_all_read"), Json(nullptr));
    EXPECT_EQ(ok("notifications_get_unread_count"), Json(0));
    EXPECT_TRUE(app_.events("notification-stored").empty());
    EXPECT_EQ(ok("notifications_delete", json(R"({"id":"b"})")), Json(nullptr));
    EXPECT_EQ(ok("notifications_delete", json(R"({"id":"nope"})")), Json(nullptr));
    EXPECT_EQ(count_rows(), 2);
    // A missing id is an argument error, unlike an unknown one.
    EXPECT_NE(error("notifications_delete").find("missing required key id"), std::string::npos);
    EXPECT_EQ(ok("notifications_delete_all"), Json(nullptr));
    EXPECT_EQ(count_rows(), 0);
    ASSERT_EQ(app_.events("notification-stored").size(), 1u);
    EXPECT_EQ(app_.events("notification-stored")[0].payload.dump(), R"({"unread_count":0})");
    // Seeding is refused outright in this build, with a fixed message.
    EXPECT_EQ(error("notifications_seed_test_data"), "Not available in release builds");
}

// With the table dropped, each history command fails with its own prefix followed by the database
// error. A failed delete_all announces nothing.
TEST_F(NotificationHistoryTest, DatabaseFailuresCarryTheCommandsPrefix) {
    ASSERT_TRUE(db_.pool().execute("DROP TABLE notifications"));
    EXPECT_TRUE(error("notifications_get_all").starts_with("Failed to get notifications: error returned from database"));
    EXPECT_TRUE(error("notifications_get_unread_count").starts_with("Failed to get unread count: "));
    EXPECT_TRUE(error("notifications_delete_all").starts_with("Failed to delete all notifications: "));
    EXPECT_TRUE(app_.events("notification-stored").empty());
}

}  // namespace
}  // namespace velmaris::notifications
