/*
 * Tests how DatabaseManager opens, creates, takes over and imports the application's database
 * inside an application folder that does not exist yet. Each test first builds a starting state on
 * disk: nothing, a legacy ".db" file made by write_legacy_database, a broken working file, or both
 * files. It then checks the returned manager or error text, the log lines under the manager's
 * target, permission bits and whether the legacy file's bytes changed. write_legacy_database
 * leaves its last committed rows only in the copied write-ahead log, so a take-over that dropped
 * the log would lose them. The figure 42 is the full number of built-in migration records.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "database/database_files.hpp"
#include "database/manager.hpp"
#include "database/migrations.hpp"
#include "database/sql/connection.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "unit/database/database_fixture.hpp"

namespace velmaris::database {
namespace {

namespace fs = std::filesystem;
using velmaris::testing::LogCapture;
using velmaris::testing::read_file;
using velmaris::testing::TempDir;

// Only messages logged under this target are compared, so log lines from other parts of the code
// don't affect the tests.
constexpr const char* kManagerTarget = "app_lib::database::manager";

// Keeps only the permission bits; a failed stat gives 0, so a missing file fails a 0600 check
// instead of throwing.
unsigned mode_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 0777;
}

// A failed query records a non-fatal test failure and gives -1, which no expected count matches.
std::int64_t count_of(const sql::Pool& pool, const std::string& query) {
    auto row = pool.fetch_one(query);
    EXPECT_TRUE(row.has_value()) << row.error().text();
    return row ? row->get<std::int64_t>(0).value_or(-1) : -1;
}

// An application-data folder that does not exist yet, two levels down.
struct AppFolder {
    TempDir root{"velmaris-app"};
    // root is declared first so folder can be built from it; folder is two levels below root and
    // is not created, so open has to create its parents.
    fs::path folder = root / "data" / "app.velmaris.test";
    std::string working() const { return (folder / "meeting_minutes.sqlite").string(); }
    std::string legacy() const { return (folder / "meeting_minutes.db").string(); }
};

// A database of an older installation at `path`, migrated `migrations` far,
// whose last committed rows are still only in its write-ahead log (as when
// the old program ended without a checkpoint).
void write_legacy_database(const std::string& path, std::size_t migrations, const std::string& rows) {
    // The scratch folder and its original file are removed when the function returns; only the
    // copies at path remain.
    TempDir scratch{"velmaris-legacy"};
    const auto original = (scratch / "old.db").string();
    ASSERT_TRUE(files::create_database(original).has_value());
    {
        // The pool is scoped so that it is closed before the writer connection opens.
        auto pool = sql::Pool::connect(original, testing::quick_pool_options());
        ASSERT_TRUE(pool.has_value());
        ASSERT_TRUE(run_migrations(*pool, std::span(builtin_migrations()).first(migrations)).has_value());
    }
    auto writer = sql::Connection::open(original, sql::OpenMode::ReadWrite);
    ASSERT_TRUE(writer.has_value());
    // Turning off automatic checkpoints on this connection keeps the rows of the next batch in the
    // -wal file instead of moving them into the main file.
    ASSERT_TRUE((*writer)->execute_batch("PRAGMA wal_autocheckpoint = 0;").has_value());
    ASSERT_TRUE((*writer)->execute_batch(rows).has_value());
    // Copy the files while the writer is still open: its last rows are in the log.
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(original, path);
    // Copying the main file without its log would drop the rows just written, so the log is copied
    // under the matching "-wal" name.
    if (fs::exists(original + "-wal")) fs::copy_file(original + "-wal", path + "-wal");
}

TEST(DatabaseManager, FirstStartCreatesAPrivateWalDatabaseWithTheWholeSchema) {
    AppFolder app;
    LogCapture log;
    auto manager = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_TRUE(manager.has_value()) << manager.error().text();
    EXPECT_EQ(log.messages_of(kManagerTarget),
              (std::vector<std::string>{"Database path: " + app.working(), "Legacy backend DB path: " + app.legacy(),
                                        "Creating database at " + app.working()}));
    // The folder must be owner-only, and the loop below requires the same of the database, its log
    // and its shared-memory file.
    EXPECT_EQ(mode_of(app.folder), 0700u);
    for (const auto& file : {app.working(), app.working() + "-wal", app.working() + "-shm"})
        EXPECT_EQ(mode_of(file), 0600u) << file;
    const auto& pool = manager->pool();
    EXPECT_EQ(pool.fetch_one("PRAGMA journal_mode").value().get<std::string>(0).value(), "wal");
    // All 42 records exist and are marked successful, so a first start runs the whole migration
    // list.
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations WHERE success"), 42);
    EXPECT_FALSE(fs::exists(app.legacy()));
}

TEST(DatabaseManager, TakesOverALegacyDatabaseWithRowsStillInItsLog) {
    AppFolder app;
    // The legacy file stops after 20 migrations, so open must both copy it and run the remaining
    // 22.
    write_legacy_database(app.legacy(), 20,
                          "INSERT INTO meetings (id, title, created_at, updated_at) "
                          "VALUES ('m1', 'Kick-off', '2025-01-01', '2025-01-01');");
    const auto legacy_bytes = read_file(app.legacy());
    LogCapture log;
    auto manager = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_TRUE(manager.has_value()) << manager.error().text();
    EXPECT_EQ(log.messages_of(kManagerTarget),
              (std::vector<std::string>{"Database path: " + app.working(), "Legacy backend DB path: " + app.legacy(),
                                        "Copying database from " + app.legacy() + " to " + app.working()}));
    const auto& pool = manager->pool();
    // The row was only in the legacy log, so reading it back shows the log travelled with the
    // copy.
    EXPECT_EQ(pool.fetch_one("SELECT title FROM meetings WHERE id = 'm1'").value().get<std::string>(0).value(),
              "Kick-off");
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 42);
    EXPECT_EQ(pool.fetch_one("PRAGMA journal_mode").value().get<std::string>(0).value(), "wal");  // kept
    EXPECT_EQ(mode_of(app.working()), 0600u);
    // Comparing bytes shows the take-over only read the legacy file.
    EXPECT_EQ(read_file(app.legacy()), legacy_bytes);
}

// Both leftovers must count as an unfinished copy, so the legacy file is copied again instead of
// the leftover being opened as the user's data.
TEST(DatabaseManager, ATakeOverCutShortIsTakenOverAgain) {
    // What a crash mid-copy left as the working file.
    const std::pair<const char*, std::function<void(const std::string&)>> leftovers[] = {
        {"0-byte file", [](const std::string& path) { velmaris::testing::write_file(path, ""); }},
        {"empty database", [](const std::string& path) { ASSERT_TRUE(files::create_database(path).has_value()); }},
    };
    for (const auto& [what, leave] : leftovers) {
        // A fresh AppFolder per leftover keeps one case's files away from the next.
        AppFolder app;
        write_legacy_database(app.legacy(), 20,
                              "INSERT INTO meetings (id, title, created_at, updated_at) "
                              "VALUES ('m1', 'Kick-off', '2025-01-01', '2025-01-01');");
        leave(app.working());
        auto manager = DatabaseManager::open(app.folder, testing::quick_pool_options());
        ASSERT_TRUE(manager.has_value()) << what << ": " << manager.error().text();
        EXPECT_EQ(count_of(manager->pool(), "SELECT count(*) FROM meetings WHERE id = 'm1'"), 1) << what;
        EXPECT_EQ(mode_of(app.working()), 0600u) << what;
        // The copy went through a staging name that is gone again.
        for (const auto& entry : fs::directory_iterator(app.folder))
            EXPECT_EQ(entry.path().filename().string().find(".staging-"), std::string::npos) << entry.path();
    }
}

TEST(DatabaseManager, ALegacyFileThatCannotBeCopiedLeavesNoWorkingFile) {
    AppFolder app;
    // 4096 'x' bytes lack the SQLite file header, so opening it fails with the engine's code 26.
    velmaris::testing::write_file(app.legacy(), std::string(4096, 'x'));
    auto failed = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), "error returned from database: (code: 26) file is not a database");
    // The next start must not take a half-made copy for the user's database.
    EXPECT_FALSE(fs::exists(app.working()));
    // The working file is still absent, so the next start is again a first launch and retries the
    // copy.
    EXPECT_TRUE(DatabaseManager::is_first_launch(app.folder).value());
    EXPECT_EQ(read_file(app.legacy()), std::string(4096, 'x'));
}

TEST(DatabaseManager, WithBothFilesTheWorkingOneIsOpenedAndTheLegacyOneIgnored) {
    AppFolder app;
    // The first open creates the working file before any legacy file exists.
    ASSERT_TRUE(DatabaseManager::open(app.folder, testing::quick_pool_options()).has_value());
    write_legacy_database(app.legacy(), 42, "CREATE TABLE only_in_legacy (x);");
    const auto legacy_bytes = read_file(app.legacy());
    LogCapture log;
    auto manager = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_TRUE(manager.has_value());
    // Only the two path lines are logged, with no copy or creation message.
    EXPECT_EQ(log.messages_of(kManagerTarget).size(), 2u);  // no copy, no creation
    EXPECT_EQ(count_of(manager->pool(), "SELECT count(*) FROM sqlite_master WHERE name = 'only_in_legacy'"), 0);
    EXPECT_EQ(read_file(app.legacy()), legacy_bytes);
}

// is_first_launch only checks for the working file; it neither reads the legacy file nor creates
// the folder.
TEST(DatabaseManager, FirstLaunchLooksOnlyAtTheWorkingFile) {
    AppFolder app;
    EXPECT_TRUE(DatabaseManager::is_first_launch(app.folder).value());
    EXPECT_FALSE(fs::exists(app.folder));  // nothing created
    // One migration and a batch that writes nothing are enough to make a valid legacy file.
    write_legacy_database(app.legacy(), 1, "SELECT 1;");
    EXPECT_TRUE(DatabaseManager::is_first_launch(app.folder).value());
    ASSERT_TRUE(DatabaseManager::open(app.folder, testing::quick_pool_options()).has_value());
    EXPECT_FALSE(DatabaseManager::is_first_launch(app.folder).value());
}

TEST(DatabaseManager, UnresolvedFolderIsAConfigurationError) {
    // Every entry point takes the folder as a Result, so a failure to resolve it is reported with
    // the same prefixed message and the Configuration kind.
    const core::Result<fs::path> unresolved = core::fail("unknown path");
    const std::string text = "error with configuration: failed to get app data dir: unknown path";
    // Called without options, so the default pool options apply.
    auto opened = DatabaseManager::open(unresolved);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().text(), text);
    EXPECT_EQ(opened.error().kind(), sql::ErrorKind::Configuration);
    EXPECT_EQ(DatabaseManager::is_first_launch(unresolved).error().text(), text);
    EXPECT_EQ(DatabaseManager::import_legacy_database(unresolved, "/tmp/x.db").error().text(), text);
}

TEST(DatabaseManager, ImportBecomesTheWorkingDatabase) {
    AppFolder app;
    TempDir elsewhere;
    // The chosen file sits in a nested folder outside the application folder.
    const auto chosen = (elsewhere / "backup" / "old.db").string();
    write_legacy_database(chosen, 30, "INSERT INTO folders (id, name, tag, created_at, updated_at) "
                                      "VALUES ('f', 'Work', 'work', 'c', 'u');");
    const auto chosen_bytes = read_file(chosen);
    // An earlier legacy file with a stale log of its own is replaced whole.
    write_legacy_database(app.legacy(), 5, "CREATE TABLE stale (x);");
    LogCapture log;
    auto manager = DatabaseManager::import_legacy_database(app.folder, chosen, testing::quick_pool_options());
    ASSERT_TRUE(manager.has_value()) << manager.error().text();
    const auto lines = log.messages_of(kManagerTarget);
    // Import logs four lines: copying the chosen file over the legacy name and then the usual
    // take-over; the two middle lines are not checked here.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Copying legacy database from " + chosen + " to " + app.legacy());
    EXPECT_EQ(lines[3], "Copying database from " + app.legacy() + " to " + app.working());
    const auto& pool = manager->pool();
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM folders WHERE tag = 'work'"), 1);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM sqlite_master WHERE name = 'stale'"), 0);
    EXPECT_EQ(count_of(pool, "SELECT count(*) FROM _migrations"), 42);
    EXPECT_EQ(read_file(chosen), chosen_bytes);
    // The imported legacy copy gets owner-only permissions like the working file.
    EXPECT_EQ(mode_of(app.legacy()), 0600u);
    // No temporary name used during the import may remain in the folder.
    for (const auto& entry : fs::directory_iterator(app.folder))
        EXPECT_EQ(entry.path().string().find(".import-"), std::string::npos) << entry.path();
}

TEST(DatabaseManager, ImportIsRefusedWhileAWorkingDatabaseExists) {
    AppFolder app;
    ASSERT_TRUE(DatabaseManager::open(app.folder, testing::quick_pool_options()).has_value());
    TempDir elsewhere;
    const auto chosen = (elsewhere / "old.db").string();
    write_legacy_database(chosen, 3, "SELECT 1;");
    const auto working_bytes = read_file(app.working());
    auto refused = DatabaseManager::import_legacy_database(app.folder, chosen, testing::quick_pool_options());
    ASSERT_FALSE(refused.has_value());
    // Refused before anything is written: no legacy file appears and the working file keeps its
    // bytes.
    EXPECT_EQ(refused.error().text(), "a working database already exists");
    EXPECT_FALSE(fs::exists(app.legacy()));
    EXPECT_EQ(read_file(app.working()), working_bytes);
}

TEST(DatabaseManager, ImportOfAMissingOrForeignFileLeavesNothing) {
    AppFolder app;
    auto missing = DatabaseManager::import_legacy_database(app.folder, (app.root / "nope.db").string());
    ASSERT_FALSE(missing.has_value());
    // The message for a missing source carries the operating system's error text.
    EXPECT_EQ(missing.error().text(), "error communicating with database: No such file or directory");

    const auto foreign = velmaris::testing::write_file(app.root / "notes.db", std::string(8192, 'x'));
    auto not_a_database = DatabaseManager::import_legacy_database(app.folder, foreign.string());
    ASSERT_FALSE(not_a_database.has_value());
    EXPECT_EQ(not_a_database.error().text(), "error returned from database: (code: 26) file is not a database");
    // fs::is_empty throws for a folder that doesn't exist, so this shows that the folder exists
    // but that both failed imports left nothing in it.
    EXPECT_TRUE(fs::is_empty(app.folder));
}

TEST(DatabaseManager, FailedMigrationReturnsNoManagerAndTheNextOpenResumes) {
    AppFolder app;
    fs::create_directories(app.folder);
    // A file whose meetings table already has a column that migration 3 adds.
    ASSERT_TRUE(files::create_database(app.working()).has_value());
    {
        auto connection = sql::Connection::open(app.working(), sql::OpenMode::ReadWrite);
        ASSERT_TRUE(connection.has_value());
        ASSERT_TRUE((*connection)
                        ->execute_batch("CREATE TABLE meetings (id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at "
                                        "TEXT NOT NULL, updated_at TEXT NOT NULL, folder_path TEXT)")
                        .has_value());
    }
    auto failed = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_FALSE(failed.has_value());
    // The third migration adds folder_path, which the table already has, so open stops there and
    // returns the migration's error.
    EXPECT_EQ(failed.error().text(),
              "while executing migration 20251006000000: error returned from database: (code: 1) duplicate column "
              "name: folder_path");
    {
        auto connection = sql::Connection::open(app.working(), sql::OpenMode::ReadWrite);
        ASSERT_TRUE(connection.has_value());
        // The first two migrations succeeded before the third failed, and their records stay.
        EXPECT_EQ((*connection)->fetch_one("SELECT count(*) FROM _migrations").value().get<int>(0).value(), 2);
        // Removing the clashing column lets the third migration succeed on the next open.
        ASSERT_TRUE((*connection)->execute_batch("ALTER TABLE meetings DROP COLUMN folder_path").has_value());
    }
    LogCapture log;
    auto resumed = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_TRUE(resumed.has_value()) << resumed.error().text();
    // The file already existed, so the next open logs only the two path lines and resumes from the
    // third migration.
    EXPECT_EQ(log.messages_of(kManagerTarget).size(), 2u);  // the file was there: no creation
    EXPECT_EQ(count_of(resumed->pool(), "SELECT count(*) FROM _migrations"), 42);
}

TEST(DatabaseManager, CopiesShareOnePool) {
    AppFolder app;
    auto manager = DatabaseManager::open(app.folder, testing::quick_pool_options());
    ASSERT_TRUE(manager.has_value());
    // The copy is made before a connection is taken, so the held connection shows up in the state
    // seen through both objects.
    const DatabaseManager copy = *manager;
    auto held = manager->pool().acquire();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(copy.pool().status().open, manager->pool().status().open);
    // The connection taken through the original is not idle when seen through the copy either, so
    // both refer to one pool.
    EXPECT_EQ(copy.pool().status().idle, 0u);
}

}  // namespace
}  // namespace velmaris::database
