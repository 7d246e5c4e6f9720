// The settings file: where it lives, its exact written form, reading it
// back, and the one-field updates that start from the file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/files.hpp"
#include "notifications/settings.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::notifications {
namespace {

namespace fs = std::filesystem;

// Each test opens a fresh store rooted in its own temporary folder, so no test sees another's
// file.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = NotificationSettingsStore::open(core::Paths::rooted_at(dir_.path(), "app.velmaris.test"));
        ASSERT_TRUE(opened.has_value()) << opened.error().message;
        store_ = *opened;
    }
    // Writes the file directly, bypassing the store, so tests can plant any bytes. Binary mode
    // keeps line endings as given.
    void write(const std::string& text) { std::ofstream(store_->settings_path(), std::ios::binary) << text; }
    // A missing file reads as "<missing>", which differs from any text the store writes.
    std::string file_text() { return core::read_whole_file(store_->settings_path()).value_or("<missing>"); }

    testing::TempDir dir_{"velmaris-notify"};
    std::shared_ptr<NotificationSettingsStore> store_;
};

// The exact bytes save must produce: two-space indent, keys in declaration order rather than
// sorted, one array element per line, and no trailing newline.
constexpr const char* kDefaultFile = R"({
  "recording_notifications": true,
  "time_based_reminders": true,
  "meeting_reminders": true,
  "respect_do_not_disturb": true,
  "notification_sound": true,
  "system_permission_granted": false,
  "consent_given": false,
  "manual_dnd_mode": false,
  "notification_preferences": {
    "show_recording_started": false,
    "show_recording_stopped": false,
    "show_recording_paused": true,
    "show_recording_resumed": true,
    "show_transcription_complete": true,
    "show_meeting_reminders": true,
    "show_system_errors": true,
    "meeting_reminder_minutes": [
      15,
      5
    ]
  },
  "action_items_due_notifications": true,
  "action_items_reminder_time": "morning",
  "action_items_snooze_minutes": 30
})";

// Opening the store already creates the config folder. Loading with no file gives the defaults and
// a log line, and it does not write a file.
TEST_F(SettingsStoreTest, FileLivesInTheConfigFolderAndStartsAbsent) {
    EXPECT_EQ(store_->settings_path(), dir_.path() / "config" / "velmaris" / "notifications.json");
    EXPECT_TRUE(fs::is_directory(store_->settings_path().parent_path()));
    testing::LogCapture logs;
    auto loaded = store_->load();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(core::record::to_text(*loaded), core::record::to_text(NotificationSettings::defaults()));
    EXPECT_TRUE(logs.contains("No notification settings file found, using defaults"));
    EXPECT_FALSE(fs::exists(store_->settings_path()));
}

TEST_F(SettingsStoreTest, DefaultRecordIsWrittenInTheFixedFormAndReadsBack) {
    ASSERT_TRUE(store_->save(NotificationSettings::defaults()));
    EXPECT_EQ(file_text(), kDefaultFile);
    struct stat info{};
    ASSERT_EQ(::stat(store_->settings_path().c_str(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Written through a temporary file: nothing else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(store_->settings_path().parent_path()), {}), 1);

    // An empty list is written as [], and a string with quotes and a space is escaped and reads
    // back unchanged.
    auto changed = NotificationSettings::defaults();
    changed.notification_preferences.meeting_reminder_minutes.clear();
    changed.action_items_reminder_time = "at_due \"late\"";
    ASSERT_TRUE(store_->save(changed));
    EXPECT_NE(file_text().find("\"meeting_reminder_minutes\": []"), std::string::npos);
    auto back = store_->load();
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(core::record::to_text(*back), core::record::to_text(changed));
}

// Empty text, whitespace, a byte-order mark before valid JSON, and an object with only one field
// all fail. So load does not fill missing fields from the defaults.
TEST_F(SettingsStoreTest, UnusableFilesFailToLoad) {
    for (const std::string& text : {std::string(""), std::string("  \n"), "\xEF\xBB\xBF" + std::string(kDefaultFile),
                                   std::string(R"({"recording_notifications":true})")}) {
        write(text);
        EXPECT_FALSE(store_->load().has_value()) << text;
    }
    // A repeated key fails, and the error names the field.
    write(R"({"consent_given":true,"consent_given":false})");
    auto duplicate = store_->load();
    ASSERT_FALSE(duplicate.has_value());
    EXPECT_NE(duplicate.error().message.find("consent_given"), std::string::npos);
}

// Each setter reads the file, changes one field and saves. The other fields keep their saved
// values, here the sound. An unreadable or absent file makes the setter start from the defaults
// instead of failing.
TEST_F(SettingsStoreTest, OneFieldUpdatesStartFromTheFileOrTheDefaults) {
    auto custom = NotificationSettings::defaults();
    custom.notification_sound = false;
    ASSERT_TRUE(store_->save(custom));
    testing::LogCapture logs;
    ASSERT_TRUE(store_->set_consent(true));
    EXPECT_TRUE(logs.contains("Updated notification consent: true"));
    auto after = store_->load();
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->consent_given);
    EXPECT_FALSE(after->notification_sound);  // kept from the file

    write("{ not json");
    ASSERT_TRUE(store_->set_manual_dnd(true));
    auto expected = NotificationSettings::defaults();
    expected.manual_dnd_mode = true;
    EXPECT_EQ(file_text(), settings_file_text(expected));

    fs::remove(store_->settings_path());
    ASSERT_TRUE(store_->set_system_permission(true));
    EXPECT_TRUE(logs.contains("Updated system notification permission: true"));
    EXPECT_TRUE(store_->load()->system_permission_granted);
}

// Both fields must end true. That holds only if no read-modify-write from one thread overwrites
// the other thread's change.
TEST_F(SettingsStoreTest, ConcurrentOneFieldUpdatesKeepEachOther) {
    ASSERT_TRUE(store_->save(NotificationSettings::defaults()));
    std::vector<std::jthread> writers;
    writers.emplace_back([&] { for (int i = 0; i < 50; ++i) (void)store_->set_consent(true); });
    writers.emplace_back([&] { for (int i = 0; i < 50; ++i) (void)store_->set_manual_dnd(true); });
    // Clearing the vector joins both jthreads before the file is read.
    writers.clear();
    auto settings = store_->load();
    ASSERT_TRUE(settings.has_value());
    EXPECT_TRUE(settings->consent_given);
    EXPECT_TRUE(settings->manual_dnd_mode);
}

// A plain file stands where the folder was, so writing fails for both save and a one-field update.
TEST_F(SettingsStoreTest, SaveFailsWhenTheFolderIsGone) {
    const auto folder = store_->settings_path().parent_path();
    fs::remove_all(folder);
    std::ofstream(folder) << "a plain file where the folder was";
    EXPECT_FALSE(store_->save(NotificationSettings::defaults()).has_value());
    EXPECT_FALSE(store_->set_consent(true).has_value());
    EXPECT_TRUE(store_->load().has_value());  // nothing to look at counts as no file
}

}  // namespace
}  // namespace velmaris::notifications
