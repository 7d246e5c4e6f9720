/*
 * Tests for the summary-process repository and the transcript-chunk repository, run against a
 * migrated database through the shared repository fixture. The fixture creates meeting "m1". Two
 * helpers read back one column of m1's summary_processes row and m1's summary_revisions history.
 * Most tests call create_or_reset first, because mark_completed, the revision counter and the
 * snapshots all depend on the process row. The revision checks follow one counter through the
 * process row and the history table.
 */
#include "database/repositories/summary.hpp"

#include <gtest/gtest.h>

#include "database/repositories/transcript_chunk.hpp"
#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using Repo = SummaryProcessesRepository;

// Every test starts with meeting "m1" present and no summary_processes row, so the process row
// exists only once a test calls create_or_reset.
class SummaryProcessesTest : public RepositoryTest {
protected:
    SummaryProcessesTest() { add_meeting("m1"); }
    // The column name is pasted into the SQL text, so only fixed column names from these tests go
    // here; a NULL column compares equal to std::nullopt, which the reset and result checks rely
    // on.
    std::optional<std::string> process(std::string_view column) const {
        return text(std::string("SELECT ") + std::string(column) + " FROM summary_processes WHERE meeting_id = 'm1'");
    }
    // Rows come back ordered by revision, so comparisons against an expected list do not depend on
    // insertion order.
    std::vector<std::pair<std::int64_t, std::string>> history() const {
        std::vector<std::pair<std::int64_t, std::string>> out;
        auto rows = pool().fetch_all("SELECT revision, reason FROM summary_revisions WHERE meeting_id = 'm1' "
                                     "ORDER BY revision");
        // The row set and both columns are dereferenced directly, so every revision row read here
        // is expected to carry a reason.
        for (const auto& row : *rows) out.emplace_back(*row.get<std::int64_t>("revision"), *row.get<std::string>("reason"));
        return out;
    }
};

// A reset sets status to PENDING, nulls result and error, keeps chunk_count and created_at, and
// stamps start_time and updated_at anew. A reset of a meeting that does not exist fails on the
// foreign key.
TEST_F(SummaryProcessesTest, CreateOrResetKeepsCreationTimeAndCountersButClearsTheResult) {
    // With no row yet, the call inserts one and reports one affected row.
    EXPECT_EQ(Repo::create_or_reset(pool(), "m1"), 1u);
    EXPECT_EQ(process("status"), "PENDING");
    // Sentinel values are planted so the second call can be seen to clear some columns and keep
    // others.
    run("UPDATE summary_processes SET status = 'completed', result = '{}', error = 'e', chunk_count = 7, "
        "created_at = 'first', start_time = 'old', updated_at = 'old' WHERE meeting_id = 'm1'");
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));
    EXPECT_EQ(process("status"), "PENDING");
    EXPECT_EQ(process("result"), std::nullopt);
    EXPECT_EQ(process("error"), std::nullopt);
    EXPECT_EQ(integer("SELECT chunk_count FROM summary_processes"), 7);
    EXPECT_EQ(process("created_at"), "first");
    EXPECT_NE(process("start_time"), "old");
    // Equal start_time and updated_at show that both take the same new timestamp.
    EXPECT_EQ(process("start_time"), process("updated_at"));

    auto orphan = Repo::create_or_reset(pool(), "no-meeting");
    ASSERT_FALSE(orphan);
    // The message is searched for the constraint name; text() is printed only to explain a
    // failure.
    EXPECT_NE(orphan.error().message().find("FOREIGN KEY"), std::string::npos) << orphan.error().text();
}

TEST_F(SummaryProcessesTest, MarkCompletedStoresTheResultAsCompactJson) {
    // Without a process row nothing is updated: the call succeeds and reports 0 rows rather than
    // an error.
    EXPECT_EQ(Repo::mark_completed(pool(), "m1", core::Json("x"), 1, 0.5), 0u);
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));
    // The stored JSON loses its whitespace, so { "a" : [1, 2] } is stored as {"a":[1,2]}, and
    // chunk_count becomes the given 3.
    EXPECT_EQ(Repo::mark_completed(pool(), "m1", core::Json::parse(R"({ "a" : [1, 2] })"), 3, 1.25), 1u);
    EXPECT_EQ(process("status"), "completed");
    EXPECT_EQ(process("result"), R"({"a":[1,2]})");
    EXPECT_EQ(integer("SELECT chunk_count FROM summary_processes"), 3);
    EXPECT_EQ(process("end_time"), process("updated_at"));
    // A JSON string is stored with its quotes, and JSON null is stored as the text "null" rather
    // than SQL NULL.
    ASSERT_TRUE(Repo::mark_completed(pool(), "m1", core::Json("plain"), 1, 0));
    EXPECT_EQ(process("result"), "\"plain\"");
    ASSERT_TRUE(Repo::mark_completed(pool(), "m1", core::Json(nullptr), 1, 0));
    EXPECT_EQ(process("result"), "null");
}

// save_summary returns the new revision number and records each edit in the history with the
// reason "auto_save".
TEST_F(SummaryProcessesTest, SavedEditsNumberAfterEveryStoredRevision) {
    // Without a process row and without history the first edit is revision 1.
    EXPECT_EQ(Repo::save_summary(pool(), "m1", core::Json::parse(R"({"v":1})")), 1);
    EXPECT_EQ(Repo::save_summary(pool(), "m1", core::Json::parse(R"({"v":2})")), 2);
    EXPECT_EQ(history(), (std::vector<std::pair<std::int64_t, std::string>>{{1, "auto_save"}, {2, "auto_save"}}));

    // A process row's revision counts too: the counter never goes down.
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));
    // The history holds revisions 1 and 2 but the process row now says 9; the next edit gets 10,
    // one past the larger of the two.
    run("UPDATE summary_processes SET revision = 9 WHERE meeting_id = 'm1'");
    EXPECT_EQ(Repo::save_summary(pool(), "m1", core::Json::parse(R"({"v":3})")), 10);
    // The edit also becomes the process row's result and revision, and the meeting's updated_at
    // takes the same stamp as the process row.
    EXPECT_EQ(process("result"), R"({"v":3})");
    EXPECT_EQ(integer("SELECT revision FROM summary_processes"), 10);
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), process("updated_at"));
}

TEST_F(SummaryProcessesTest, FirstEditOfAGeneratedSummaryFollowsItsRevision) {
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));  // revision 1: the generated summary
    // No history exists here, so the 2 comes from the process row's revision alone.
    EXPECT_EQ(Repo::save_summary(pool(), "m1", core::Json::object()), 2);
}

// A missing meeting gives a RowNotFound error and a log line naming the id, and no revision row is
// written.
TEST_F(SummaryProcessesTest, SaveSummaryOfAMissingMeetingWritesNothing) {
    velmaris::testing::LogCapture logs;
    auto saved = Repo::save_summary(pool(), "ghost", core::Json::object());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), sql::ErrorKind::RowNotFound);
    EXPECT_TRUE(logs.contains("Attempted to save summary for a non-existent meeting_id: ghost"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_revisions"), 0);
}

TEST_F(SummaryProcessesTest, PreRegenerationSnapshotUsesTheProcessRevision) {
    // From the database without a result: nothing stored, the revision still answered.
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));
    run("UPDATE summary_processes SET revision = 3 WHERE meeting_id = 'm1'");
    // Both editor values are absent and result is NULL, so there is nothing to store, yet the call
    // still returns the process revision 3 without raising it.
    EXPECT_EQ(Repo::save_pre_regeneration_snapshot(pool(), "m1", std::nullopt, std::nullopt), 3);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_revisions"), 0);

    // Markdown alone is no editor content: the stored result is copied.
    run("UPDATE summary_processes SET result = '{\"stored\":true}' WHERE meeting_id = 'm1'");
    EXPECT_EQ(Repo::save_pre_regeneration_snapshot(pool(), "m1", "# md", std::nullopt), 3);
    EXPECT_EQ(text("SELECT content FROM summary_revisions WHERE revision = 3"), R"({"stored":true})");

    // With both editor values the pair is stored, replacing the row of that revision.
    EXPECT_EQ(Repo::save_pre_regeneration_snapshot(pool(), "m1", "# md", core::Json::parse("[1,2]")), 3);
    EXPECT_EQ(text("SELECT content FROM summary_revisions WHERE revision = 3"),
              R"({"markdown":"# md","summary_json":[1,2]})");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM summary_revisions"), 1);
    // The snapshot did not raise the counter, so the next edit is 3 + 1 = 4.
    EXPECT_EQ(Repo::save_summary(pool(), "m1", core::Json::object()), 4);
}

TEST_F(SummaryProcessesTest, SnapshotReplacesTheSavedEditOfTheSameRevision) {
    ASSERT_TRUE(Repo::create_or_reset(pool(), "m1"));
    run("UPDATE summary_processes SET revision = 4 WHERE meeting_id = 'm1'");
    // The process row holds 4, so the edit becomes revision 5 and the process row moves to 5.
    ASSERT_EQ(Repo::save_summary(pool(), "m1", core::Json("edit")), 5);
    // The snapshot reuses revision 5 and replaces the auto_save row, leaving a single entry with
    // the reason "pre_regeneration".
    ASSERT_EQ(Repo::save_pre_regeneration_snapshot(pool(), "m1", "md", core::Json::array()), 5);
    EXPECT_EQ(history(), (std::vector<std::pair<std::int64_t, std::string>>{{5, "pre_regeneration"}}));
}

// get_previous_revision yields an empty optional until a pre-chat snapshot exists; auto_save rows
// are not returned.
TEST_F(SummaryProcessesTest, ChatSnapshotAndPreviousRevision) {
    EXPECT_EQ(Repo::get_previous_revision(pool(), "m1"), std::nullopt);
    ASSERT_TRUE(Repo::save_summary(pool(), "m1", core::Json("edit")));
    EXPECT_EQ(Repo::get_previous_revision(pool(), "m1"), std::nullopt);  // saved edits never come back

    // With no process row, the pre-chat snapshot is reported as revision 0 even though the edit
    // before it took revision 1.
    EXPECT_EQ(Repo::save_pre_chat_modification_snapshot(pool(), "m1", R"({"before":"chat"})"), 0);
    auto previous = Repo::get_previous_revision(pool(), "m1");
    // The result wraps an optional, so both the success and the presence of a revision are checked
    // before the double dereference.
    ASSERT_TRUE(previous && *previous);
    EXPECT_EQ(**previous, (SummaryRevision{R"({"before":"chat"})", 0}));

    auto orphan = Repo::save_pre_chat_modification_snapshot(pool(), "ghost", "{}");
    EXPECT_FALSE(orphan);  // the foreign key
}

// Transcript data is kept as one row per meeting. A second save overwrites the text, model,
// model_name, chunk_size and overlap and stamps created_at again, but leaves meeting_name alone.
TEST_F(SummaryProcessesTest, TranscriptDataIsReplacedWhole) {
    ASSERT_EQ(TranscriptChunkRepository::save_transcript_data(pool(), "m1", "first", "openai", "gpt", 1000, 100), 1u);
    // Sentinels show which columns the second save rewrites.
    run("UPDATE transcript_chunks SET meeting_name = 'kept', created_at = 'old'");
    ASSERT_TRUE(TranscriptChunkRepository::save_transcript_data(pool(), "m1", "second", "groq", "llama", 500, 50));
    auto row = pool().fetch_one("SELECT * FROM transcript_chunks WHERE meeting_id = 'm1'");
    ASSERT_TRUE(row);
    EXPECT_EQ(*row->get<std::string>("transcript_text"), "second");
    EXPECT_EQ(*row->get<std::string>("model"), "groq");
    EXPECT_EQ(*row->get<std::string>("model_name"), "llama");
    EXPECT_EQ(*row->get<std::int64_t>("chunk_size"), 500);
    EXPECT_EQ(*row->get<std::int64_t>("overlap"), 50);
    EXPECT_NE(*row->get<std::string>("created_at"), "old");
    EXPECT_EQ(*row->get<std::string>("meeting_name"), "kept");
    // A meeting that does not exist makes the save fail.
    EXPECT_FALSE(TranscriptChunkRepository::save_transcript_data(pool(), "ghost", "x", "m", "n", 1, 1));
}

}  // namespace
}  // namespace velmaris::database::repositories
