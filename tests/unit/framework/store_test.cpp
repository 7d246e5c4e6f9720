/*
 * Checks StoreManager and its stores. A store is a JSON object file named directly in one folder,
 * loaded with defaults and an auto-save flag. It is shared by every opener of that name, and each
 * change is announced through the watch callback. Saving writes the whole file without leaving
 * temporary files, with mode 0600 on the file and 0700 on the folder. A failed save keeps the new
 * value in memory and reports an error naming the store.
 */
#include "framework/store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/json_reader.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

using core::Json;
namespace fs = std::filesystem;

// stat follows links, and 0777 keeps only the permission bits.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Assumes the file parses; it is only used on files the store itself wrote.
Json file_contents(const fs::path& path) { return *core::parse_json(testing::read_file(path)); }

class StoreTest : public ::testing::Test {
protected:
    testing::TempDir root;
    fs::path folder = root / "data" / "app.velmaris.test";
    // The folder does not exist yet; the first save creates it, which lets its mode be checked.
    StoreManager manager{folder};
    std::mutex changes_mutex;  // writers of several threads announce at once
    std::vector<StoreChange> changes;
    void SetUp() override {
        manager.watch([this](const StoreChange& change) {
            std::lock_guard lock(changes_mutex);
            changes.push_back(change);
        });
    }
};

TEST_F(StoreTest, AutoSaveWritesEveryChangeAtomicallyWithPrivateModes) {
    // The second argument is {defaults, autoSave}; dereferencing assumes the load succeeded.
    auto store = *manager.load("settings.json", {Json::object(), true});
    ASSERT_TRUE(store->set("velmarisBackendUrl", "https://api.example.app"));
    EXPECT_EQ(file_contents(folder / "settings.json"), (Json{{"velmarisBackendUrl", "https://api.example.app"}}));
    EXPECT_EQ(mode_of(folder / "settings.json"), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);
    ASSERT_TRUE(*store->remove("velmarisBackendUrl"));
    EXPECT_EQ(file_contents(folder / "settings.json"), Json::object());
    // Only the file itself remains: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, WithoutAutoSaveNothingIsWrittenUntilSave) {
    // Without the options argument, auto-save is off.
    auto store = *manager.load("auth.json");
    ASSERT_TRUE(store->set("accessToken", "t0k3n"));
    EXPECT_FALSE(fs::exists(folder / "auth.json"));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(file_contents(folder / "auth.json"), (Json{{"accessToken", "t0k3n"}}));
}

TEST_F(StoreTest, OneFileIsOneStoreForEveryOpener) {
    auto page = *manager.load("settings.json", {Json::object(), true});
    auto core_side = *manager.load("settings.json");
    // Both loads return the same store object, and find by its resource id returns it too.
    EXPECT_EQ(page, core_side);
    EXPECT_EQ(manager.find(page->resource_id()), page);
    ASSERT_TRUE(page->set("forceCloudMode", true));
    EXPECT_EQ(core_side->get("forceCloudMode"), Json(true));
    // Auto-save stays on once asked for, whoever opened the store later.
    EXPECT_TRUE(file_contents(folder / "settings.json").contains("forceCloudMode"));
    // A different file name gets a different store and resource id.
    EXPECT_NE((*manager.load("auth.json"))->resource_id(), page->resource_id());
}

TEST_F(StoreTest, DefaultsAnswerUnwrittenKeysAndAreNeverSaved) {
    // Defaults answer get, but has stays false and save writes {}, so a default becomes stored
    // only once it is set.
    auto store = *manager.load("analytics.json", {Json{{"analyticsOptedIn", true}}, false});
    EXPECT_EQ(store->get("analyticsOptedIn"), Json(true));
    EXPECT_FALSE(store->has("analyticsOptedIn"));
    EXPECT_EQ(store->get("missing"), std::nullopt);
    ASSERT_TRUE(store->save());
    EXPECT_EQ(file_contents(folder / "analytics.json"), Json::object());
    ASSERT_TRUE(store->set("analyticsOptedIn", false));
    EXPECT_EQ(store->get("analyticsOptedIn"), Json(false));
}

TEST_F(StoreTest, ChangesAreAnnouncedWithResourceKeyExistenceAndValue) {
    auto store = *manager.load("settings.json");
    ASSERT_TRUE(store->set("a", Json{{"x", 1}}));
    ASSERT_TRUE(*store->remove("a"));
    EXPECT_FALSE(*store->remove("a"));  // nothing to remove, nothing announced
    // Two announcements: the set and the first remove; the empty second remove adds none.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].resource_id, store->resource_id());
    EXPECT_EQ(changes[0].key, "a");
    EXPECT_TRUE(changes[0].exists);
    EXPECT_EQ(changes[0].value, (Json{{"x", 1}}));
    EXPECT_FALSE(changes[1].exists);
    // A removal is announced with exists false and a null value.
    EXPECT_TRUE(changes[1].value.is_null());
}

TEST_F(StoreTest, ExistingFileIsReadAndKeyOrderKept) {
    testing::write_file(folder / "cloud-sync.json", R"({"deviceId": "d-1", "lastCloudSyncAt": "2024-01-01"})");
    auto store = *manager.load("cloud-sync.json");
    EXPECT_EQ(store->get("deviceId"), Json("d-1"));
    // keys lists the keys in the order the file holds them.
    EXPECT_EQ(store->keys(), (std::vector<std::string>{"deviceId", "lastCloudSyncAt"}));
}

TEST_F(StoreTest, FileThatIsNotAJsonObjectIsRefusedAndLeftUntouched) {
    // The texts are malformed JSON, an array and a binary header. Each is refused with the same
    // message prefix, the file is left byte for byte, and no ".corrupt" copy is made.
    for (const std::string_view text : {"{not json", "[1, 2]", "SQLite format 3"}) {
        const std::string name = "broken.json";
        testing::write_file(folder / name, text);
        auto store = manager.load(name, {Json::object(), true});
        ASSERT_FALSE(store) << text;
        EXPECT_TRUE(store.error().message.starts_with("Failed to load store broken.json: the file is not a JSON object"))
            << store.error().message;
        EXPECT_EQ(testing::read_file(folder / name), text);
        EXPECT_FALSE(fs::exists(folder / (name + ".corrupt")));
        ASSERT_TRUE(manager.save_all());  // no store was opened on it, so nothing overwrites it
        EXPECT_EQ(testing::read_file(folder / name), text);
    }
}

TEST_F(StoreTest, OnlyPlainJsonNamesDirectlyInTheFolderAreStores) {
    // Refused: the empty name, absolute paths, any "..", "." forms, subfolders, hidden or bare
    // ".json" names, names without .json, the program's other files and a backslash. Every one
    // fails as InvalidInput. A plain name succeeds even when its file does not exist yet.
    for (const std::string name : {"", "/etc/passwd", "../outside.json", "a/../../b.json", "sub/..", ".",
                                   "./settings.json", "nested/prefs.json", ".hidden.json", ".json", "settings",
                                   "meeting_minutes.sqlite", "provider-keys.key", "logs", "back\\slash.json"}) {
        auto store = manager.load(name);
        ASSERT_FALSE(store) << name;
        EXPECT_EQ(store.error().kind, core::ErrorKind::InvalidInput) << name;
    }
    EXPECT_TRUE(manager.load("prompts-cache.json"));
}

TEST_F(StoreTest, ConcurrentChangesAreAnnouncedInTheOrderTheyWereApplied) {
    auto store = *manager.load("settings.json");
    // Each round releases two writers together through the ready counter. Whichever set lands last
    // must also be announced last, so the last recorded value must equal the store's current one.
    // Values round*2+t tell writers apart; round 3 writes 6 and 7.
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> writers;
        for (int t = 0; t < 2; ++t)
            writers.emplace_back([&, t] {
                ++ready;
                while (ready < 2) std::this_thread::yield();
                ASSERT_TRUE(store->set("k", round * 2 + t));
            });
        for (auto& writer : writers) writer.join();
        std::lock_guard lock(changes_mutex);
        ASSERT_EQ(changes.back().value, *store->get("k")) << "round " << round;
    }
}

TEST_F(StoreTest, UnknownFolderIsReported) {
    // A manager built from a failed folder result loads nothing. Its error carries the "Failed to
    // load store <name>: " prefix in front of the folder's own message.
    StoreManager nowhere{core::fail("unknown path")};
    auto store = nowhere.load("settings.json");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().message, "Failed to load store settings.json: unknown path");
}

TEST_F(StoreTest, ConcurrentWritersLeaveTheLastValueOnDisk) {
    auto store = *manager.load("settings.json", {Json::object(), true});
    std::vector<std::thread> writers;
    // Four threads each set their own key 25 times with auto-save. Every key must hold 24 on disk,
    // so no save of an older state may land after the newest one.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) ASSERT_TRUE(store->set(fmt::format("k{}", t), i));
        });
    for (auto& writer : writers) writer.join();
    const auto on_disk = file_contents(folder / "settings.json");
    for (int t = 0; t < 4; ++t) EXPECT_EQ(on_disk[fmt::format("k{}", t)], 24);
}

TEST_F(StoreTest, FailedWriteKeepsTheValueInMemoryAndReportsTheStore) {
    // This makes prefs.json a folder and "inside" a regular file, so using "inside" as the store
    // folder fails on every save.
    testing::write_file(folder / "prefs.json" / "inside", "old");
    StoreManager blocked{folder / "prefs.json" / "inside"};  // a file where the folder should be
    auto nowhere = *blocked.load("settings.json", {Json::object(), true});
    // set reports the failed save, but the new value is already in memory, as the next get shows.
    auto written = nowhere->set("show_recording_notification", false);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().message.starts_with("Failed to save store settings.json: ")) << written.error().message;
    EXPECT_EQ(nowhere->get("show_recording_notification"), Json(false));
}

}  // namespace
}  // namespace velmaris::framework
