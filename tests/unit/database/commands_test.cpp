/*
 * Unit tests for the database commands as the front end invokes them, through a HeadlessApp whose
 * backend records opened paths, dialog calls and sent events. They cover reporting and opening the
 * app data folder, first-launch detection, finding a legacy database from a chosen file or folder,
 * and inspecting a database file at a given path. Further tests cover the file picker, importing a
 * legacy database, and initialising a fresh one in a running app. Each answer carries an ok flag
 * and a Json value; effects are checked on disk, in the log and in database-initialized events.
 */
#include <gtest/gtest.h>

#include "database/manager.hpp"
#include "database/setup.hpp"
#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::database::commands {
namespace {
namespace fs = std::filesystem;
using core::Json;
using testing::LogCapture;

class DatabaseCommands : public ::testing::Test {
protected:
    // Fresh for each test; its app data folder does not exist until a command creates it.
    testing::HeadlessApp h;
    testing::TempDir place;  // where the "user" keeps files
};

TEST_F(DatabaseCommands, DirectoryIsAnsweredWithoutCreatingAndOpeningCreatesIt) {
    const auto answer = h.invoke("get_database_directory");
    ASSERT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, h.app_data().string());
    // Asking for the directory does not create it.
    EXPECT_FALSE(fs::exists(h.app_data()));
    LogCapture logs;
    ASSERT_TRUE(h.invoke("open_database_folder").ok);
    EXPECT_TRUE(fs::is_directory(h.app_data()));
    // Exactly one path reached the opener: the app data folder.
    EXPECT_EQ(h.backend().opener->opened_paths(), std::vector<fs::path>{h.app_data()});
    EXPECT_TRUE(logs.contains("Opened database folder: " + h.app_data().string()));
}

TEST_F(DatabaseCommands, OpeningTheFolderReportsAFailedOpener) {
    // The opener's failure text is passed through after a fixed prefix.
    h.backend().opener->failures().fail("open_path", "No such file or directory");
    const auto answer = h.invoke("open_database_folder");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Failed to open folder: No such file or directory");
}

TEST_F(DatabaseCommands, FirstLaunchFollowsTheWorkingFileOnly) {
    // First launch depends on the .sqlite file alone: a .db file does not count, but even an empty
    // .sqlite file does.
    EXPECT_EQ(h.invoke("check_first_launch").value, true);
    testing::write_file(h.app_data() / "meeting_minutes.db", "x");
    EXPECT_EQ(h.invoke("check_first_launch").value, true);
    testing::write_file(h.app_data() / "meeting_minutes.sqlite", "");
    EXPECT_EQ(h.invoke("check_first_launch").value, false);
}

// One layout of files and folders under place, the path the user selects, and the path detection
// should return.
struct DetectCase {
    const char* name;
    std::vector<const char*> files;    // made under the chosen place
    std::vector<const char*> folders;
    const char* selected;              // relative to the place
    const char* found;                 // relative to the place; nullptr: null
};

class DetectLegacy : public DatabaseCommands, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectLegacy, FindsTheFileTheLayoutNames) {
    const auto& c = GetParam();
    // Folders are made first; each file holds a short non-empty text.
    for (const char* folder : c.folders) fs::create_directories(place / folder);
    for (const char* file : c.files) testing::write_file(place / file, "SQLite");
    const auto selected = (place / c.selected).string();
    const auto answer = h.invoke("detect_legacy_database", Json{{"selectedPath", selected}});
    ASSERT_TRUE(answer.ok);
    if (c.found) EXPECT_EQ(answer.value, (place / c.found).string());
    else EXPECT_TRUE(answer.value.is_null()) << answer.value.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetectLegacy,
    ::testing::Values(
        DetectCase{"direct_db_file", {"old.db"}, {}, "old.db", "old.db"},
        DetectCase{"capital_extension", {"old.DB"}, {}, "old.DB", nullptr},
        DetectCase{"other_extension", {"old.sqlite"}, {}, "old.sqlite", nullptr},
        DetectCase{"folder_file", {"app/meeting_minutes.db"}, {}, "app", "app/meeting_minutes.db"},
        DetectCase{"backend_file", {"app/backend/meeting_minutes.db"}, {}, "app", "app/backend/meeting_minutes.db"},
        DetectCase{"folder_wins", {"app/meeting_minutes.db", "app/backend/meeting_minutes.db"}, {}, "app",
                   "app/meeting_minutes.db"},
        DetectCase{"folder_named_like_the_file", {"app/backend/meeting_minutes.db"}, {"app/meeting_minutes.db"},
                   "app", "app/backend/meeting_minutes.db"},
        DetectCase{"nothing", {}, {"app"}, "app", nullptr},
        DetectCase{"absent", {}, {}, "nowhere", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseCommands, HomebrewCheckAnswersOnlyForANonEmptyFile) {
    testing::write_file(place / "empty.db", "");
    testing::write_file(place / "full.db", std::string(4096, 'x'));
    LogCapture logs;
    // An empty file logs its size and emptiness and gives null; a folder path gives null and logs
    // that nothing was found; only a non-empty file gives exists and size.
    EXPECT_TRUE(h.invoke("check_homebrew_database", Json{{"path", (place / "empty.db").string()}}).value.is_null());
    EXPECT_TRUE(logs.contains("Found Homebrew database: " + (place / "empty.db").string() + " (0 bytes)"));
    EXPECT_TRUE(logs.contains("Database file exists but is empty"));
    EXPECT_TRUE(h.invoke("check_homebrew_database", Json{{"path", place.path().string()}}).value.is_null());
    EXPECT_TRUE(logs.contains("No database found at Homebrew location"));
    const auto full = h.invoke("check_homebrew_database", Json{{"path", (place / "full.db").string()}});
    EXPECT_EQ(core::to_compact_text(full.value), R"({"exists":true,"size":4096})");
}

TEST_F(DatabaseCommands, FileDialogOffersDatabaseFilesAndMayBeCancelled) {
    LogCapture logs;
    // With no pick queued the dialog acts as cancelled, and the command gives null.
    EXPECT_TRUE(h.invoke("select_legacy_database_path").value.is_null());
    EXPECT_TRUE(logs.contains("User cancelled file selection"));
    h.backend().dialogs->queue_pick(place / "chosen.db");
    EXPECT_EQ(h.invoke("select_legacy_database_path").value, (place / "chosen.db").string());
    const auto picks = h.backend().dialogs->file_picks();
    // Both dialog calls are recorded, the cancelled one included, each offering a single filter
    // for .db files.
    ASSERT_EQ(picks.size(), 2u);
    ASSERT_EQ(picks[0].filters.size(), 1u);
    EXPECT_EQ(picks[0].filters[0].name, "Database Files");
    EXPECT_EQ(picks[0].filters[0].extensions, std::vector<std::string>{"db"});
}

TEST_F(DatabaseCommands, ImportNeedsItsArgumentAndAnExistingFile) {
    LogCapture logs;
    // Without the argument the command fails at argument parsing, before the import starts
    // logging.
    const auto missing = h.invoke("import_and_initialize_database");
    EXPECT_EQ(missing.value,
              "invalid args `legacyDbPath` for command `import_and_initialize_database`: command "
              "import_and_initialize_database missing required key legacyDbPath");
    EXPECT_FALSE(logs.contains("Starting import"));
    // A file that does not exist fails when the database is opened, and no database-initialized
    // event is sent.
    const auto absent = h.invoke("import_and_initialize_database", Json{{"legacyDbPath", (place / "no.db").string()}});
    EXPECT_FALSE(absent.ok);
    EXPECT_TRUE(absent.value.get<std::string>().starts_with("Failed to import database: error communicating with database: "))
        << absent.value;
    EXPECT_TRUE(h.events("database-initialized").empty());
}

TEST_F(DatabaseCommands, ImportIsRefusedWhileAWorkingDatabaseExists) {
    // An existing working database blocks import, and no .db copy appears in the app folder.
    ASSERT_TRUE(setup::initialize_database(h.app()));
    testing::write_file(place / "chosen.db", "not used");
    const auto answer = h.invoke("import_and_initialize_database", Json{{"legacyDbPath", (place / "chosen.db").string()}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Failed to import database: a working database already exists");
    EXPECT_FALSE(fs::exists(h.app_data() / "meeting_minutes.db"));
    EXPECT_TRUE(h.events("database-initialized").empty());
}

TEST_F(DatabaseCommands, ImportTakesTheChosenFileWhenNoWorkingDatabaseExists) {
    {
        // Builds a real legacy file: a database made by DatabaseManager in a separate folder with
        // one known meeting, closed before its .sqlite file is copied to chosen.db.
        testing::TempDir source;
        std::optional<DatabaseManager> old;
        if (auto opened = DatabaseManager::open(source.path())) old.emplace(std::move(*opened));
        ASSERT_TRUE(old.has_value());
        ASSERT_TRUE(old->pool().execute(
            "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('kept', 'Kept', 'x', 'x')"));
        old.reset();
        fs::copy_file(source / "meeting_minutes.sqlite", place / "chosen.db");
    }
    const auto answer = h.invoke("import_and_initialize_database", Json{{"legacyDbPath", (place / "chosen.db").string()}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.is_null());
    ASSERT_EQ(h.events("database-initialized").size(), 1u);
    // After import the app state holds a manager whose pool sees the imported row, and the chosen
    // file is left in place.
    auto state = h.app().state().try_get<shell::AppState>();
    ASSERT_NE(state, nullptr);
    auto row = state->db_manager.pool().fetch_one("SELECT title FROM meetings WHERE id = 'kept'");
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(fs::exists(place / "chosen.db"));
}

TEST_F(DatabaseCommands, FreshInitialisationInARunningAppKeepsDataSettingsAndState) {
    // The database is initialised and filled first, so the fresh initialisation runs against a
    // live app with data and settings.
    ASSERT_TRUE(setup::initialize_database(h.app()));
    const auto placed = h.app().state().try_get<shell::AppState>();
    const auto& pool = placed->db_manager.pool();
    ASSERT_TRUE(pool.execute("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'M', 'x', 'x')"));
    ASSERT_TRUE(pool.execute("UPDATE settings SET ollamaEndpoint = 'http://localhost:11434', openaiApiKey = 'k'"));
    LogCapture logs;
    const auto answer = h.invoke("initialize_fresh_database");
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(h.events("database-initialized").size(), 1u);
    // The same AppState object is still in place, so the command does not replace the state.
    EXPECT_EQ(h.app().state().try_get<shell::AppState>(), placed);
    // Data and settings written before survive the fresh initialisation.
    EXPECT_TRUE(pool.fetch_one("SELECT id FROM meetings WHERE id = 'm'").has_value());
    auto settings = pool.fetch_one("SELECT ollamaEndpoint, openaiApiKey FROM settings WHERE id = '1'");
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->get<std::string>("ollamaEndpoint").value(), "http://localhost:11434");
    const auto lines = logs.messages_of("app_lib::database::commands");
    // At least four command log lines, starting with the start message and ending with the note
    // about the model download.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Initializing fresh database");
    EXPECT_EQ(lines.back(), "   - User will be prompted to download Parakeet model on first recording");
}

}  // namespace
}  // namespace velmaris::database::commands
