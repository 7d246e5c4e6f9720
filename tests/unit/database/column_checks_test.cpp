/*
 * Unit tests for the setup checks that add the tags, speaker_id, speaker_names and word_timestamps
 * columns when a database lacks them. The fixture opens a fresh DatabaseManager in a temporary
 * folder, so each test starts from the current schema and removes or renames columns with raw SQL
 * before running the checks. Tests read the log records under the setup target to see which
 * columns were added, in what order, and how failures are reported. Each single ensure_* function
 * returns its error, while ensure_columns reports failures only in the log and goes on with the
 * remaining checks.
 */
#include <gtest/gtest.h>

#include "database/column_checks.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::database::setup {
namespace {

using velmaris::testing::LogCapture;

// Filtering by this target keeps unrelated log lines out of the comparisons.
constexpr const char* kSetupTarget = "app_lib::database::setup";

class ColumnChecks : public ::testing::Test {
protected:
    // Fails the test at once if the database cannot be opened; manager_ is optional so it can be
    // built here, inside the temporary folder.
    void SetUp() override {
        auto opened = DatabaseManager::new_with_paths((dir_ / "meeting_minutes.sqlite").string(),
                                                      (dir_ / "meeting_minutes.db").string());
        ASSERT_TRUE(opened.has_value()) << opened.error().text();
        manager_.emplace(std::move(*opened));
    }

    void run(const std::string& sql) {
        auto done = manager_->pool().execute_batch(sql);
        ASSERT_TRUE(done.has_value()) << done.error().text();
    }

    std::vector<std::string> columns_of(const std::string& table) {
        std::vector<std::string> names;
        const auto rows = manager_->pool().fetch_all("SELECT name FROM pragma_table_info(?)", table);
        EXPECT_TRUE(rows.has_value());
        for (const auto& row : *rows) names.push_back(row.get<std::string>("name").value());
        return names;
    }

    // manager_ is declared after dir_, so it is destroyed first and the database closes before the
    // folder goes away.
    velmaris::testing::TempDir dir_;
    std::optional<DatabaseManager> manager_;
};

TEST_F(ColumnChecks, CurrentDatabaseChangesAndLogsNothing) {
    LogCapture log;
    // On the current schema every check finds its column and succeeds without logging.
    EXPECT_TRUE(ensure_tags_column(*manager_).has_value());
    EXPECT_TRUE(ensure_speaker_id_column(*manager_).has_value());
    EXPECT_TRUE(ensure_speaker_names_column(*manager_).has_value());
    EXPECT_TRUE(ensure_word_timestamps_column(*manager_).has_value());
    ensure_columns(*manager_);
    EXPECT_TRUE(log.messages_of(kSetupTarget).empty());
}

TEST_F(ColumnChecks, MissingColumnsAreAddedInOrder) {
    // The inserted row predates the re-added tags column, so the query below shows the value the
    // added column gives existing rows.
    run("ALTER TABLE meetings DROP COLUMN tags; ALTER TABLE meetings DROP COLUMN speaker_names;"
        "ALTER TABLE transcripts DROP COLUMN speaker_id; ALTER TABLE transcripts DROP COLUMN word_timestamps;"
        "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 'T', 'c', 'u');");
    LogCapture log;
    ensure_columns(*manager_);
    // Order is tags, speaker_id, speaker_names, word_timestamps, each with a start message and a
    // success message.
    EXPECT_EQ(log.messages_of(kSetupTarget),
              (std::vector<std::string>{"Adding tags column to meetings table", "Tags column added successfully",
                                        "Adding speaker_id column to transcripts table",
                                        "speaker_id column added successfully",
                                        "Adding speaker_names column to meetings table",
                                        "speaker_names column added successfully",
                                        "Adding word_timestamps column to transcripts table",
                                        "word_timestamps column added successfully"}));
    EXPECT_EQ(manager_->pool().fetch_one("SELECT tags FROM meetings").value().get<std::string>(0).value(), "[]");
    const auto meetings = columns_of("meetings");
    // Exactly one speaker_names column exists after the checks.
    EXPECT_EQ(std::count(meetings.begin(), meetings.end(), "speaker_names"), 1);
    const auto transcripts = columns_of("transcripts");
    // The added column goes at the end of the table.
    EXPECT_EQ(transcripts.back(), "word_timestamps");
}

TEST_F(ColumnChecks, NamesCompareExactlyAndFailuresDoNotStopTheOthers) {
    // "Tags" does not satisfy the check, and the engine then refuses "tags"
    // as a duplicate; the transcripts checks still run.
    run("ALTER TABLE meetings RENAME COLUMN tags TO Tags; ALTER TABLE transcripts DROP COLUMN word_timestamps;");
    auto tags = ensure_tags_column(*manager_);
    ASSERT_FALSE(tags.has_value());
    EXPECT_EQ(tags.error().message,
              "Failed to add tags column: error returned from database: (code: 1) duplicate column name: tags");
    LogCapture log;
    ensure_columns(*manager_);
    const auto records = log.records();
    // Four records: start and error for tags, then start and success for word_timestamps; the
    // other two columns exist, so their checks log nothing.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].message, "Adding tags column to meetings table");
    EXPECT_EQ(records[1].level, core::log::Level::Error);
    EXPECT_EQ(records[1].message,
              "Failed to ensure tags column: Failed to add tags column: error returned from database: (code: 1) "
              "duplicate column name: tags");
    EXPECT_EQ(records[3].message, "word_timestamps column added successfully");
}

TEST_F(ColumnChecks, MissingTableFailsAtTheAlter) {
    run("PRAGMA foreign_keys = OFF; DROP TABLE transcripts;");
    // The check finds no column on the missing table, so the error comes from the ALTER statement
    // itself.
    auto result = ensure_speaker_id_column(*manager_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message,
              "Failed to add speaker_id column: error returned from database: (code: 1) no such table: transcripts");
}

}  // namespace
}  // namespace velmaris::database::setup
