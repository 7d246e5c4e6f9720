/*
 * Tests the meetings repository. It covers creation, the full meeting read with its ordered
 * transcripts and speaker names, single-column reads and updates, tag edits under concurrency,
 * speaker-name merging, the guarded auto-summary state and cascading delete. Rows are set up
 * directly through the fixture's run and add_meeting, and LogCapture checks the lines logged under
 * kTarget. Different methods report a missing meeting in different ways: some return false, some a
 * RowNotFound error and some an empty value. The tests pin down each of these.
 */
#include "database/repositories/meeting.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using velmaris::testing::LogCapture;

// The log target the repository writes under. messages_of filters the capture to it, so log lines
// from elsewhere do not affect exact-match checks.
constexpr std::string_view kTarget = "app_lib::database::repositories::meeting";

class MeetingsRepositoryTest : public RepositoryTest {
protected:
    // Inserts a transcript row for m1 whose text is "text of " plus the id. Sequence and start
    // time may be NULL, which the ordering test relies on.
    void add_segment(std::string_view id, std::optional<std::int64_t> sequence, std::optional<double> start) const {
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id, audio_start_time) "
            "VALUES (?, 'm1', ?, '10:00', ?, ?)",
            id, std::string("text of ") + std::string(id), sequence, start);
    }
};

TEST_F(MeetingsRepositoryTest, CreatedMeetingReadsBackWithItsDefaults) {
    LogCapture logs;
    // The true passed here is read back as is_private, and a new meeting starts in status
    // recording.
    ASSERT_TRUE(MeetingsRepository::create_meeting(pool(), "m1", "Planning", std::nullopt, true));
    EXPECT_EQ(text("SELECT status FROM meetings WHERE id = 'm1'"), "recording");
    EXPECT_EQ(logs.messages_of(std::string(kTarget)),
              std::vector<std::string>{"Created meeting with id: m1 and title: Planning"});

    auto details = MeetingsRepository::get_meeting(pool(), "m1");
    ASSERT_TRUE(details) << details.error().text();
    EXPECT_EQ(details->title, "Planning");
    // Defaults on read are tags as an empty JSON array, title_user_set false, no template and no
    // speaker names. created_at uses a +00:00 offset and equals updated_at.
    EXPECT_EQ(details->tags, "[]");
    EXPECT_FALSE(details->title_user_set);
    EXPECT_TRUE(details->is_private);
    EXPECT_FALSE(details->template_id);
    EXPECT_FALSE(details->speaker_names);
    EXPECT_TRUE(details->created_at.ends_with("+00:00")) << details->created_at;
    EXPECT_EQ(details->created_at, details->updated_at);

    // Reusing the id m1 fails with a Database error kind rather than a custom check.
    auto duplicate = MeetingsRepository::create_meeting(pool(), "m1", "Again", std::nullopt, false);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().kind(), sql::ErrorKind::Database);
}

TEST_F(MeetingsRepositoryTest, GetMeetingRefusesBlankIdsAndReportsMissingOnes) {
    // A whitespace-only id is refused as invalid data, while an unknown id is a RowNotFound error.
    auto blank = MeetingsRepository::get_meeting(pool(), " \t ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text(), "encountered unexpected or invalid data: meeting_id cannot be empty");
    auto missing = MeetingsRepository::get_meeting(pool(), "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), sql::ErrorKind::RowNotFound);
}

TEST_F(MeetingsRepositoryTest, TranscriptsComeBySequenceThenUnnumberedByStartTime) {
    add_meeting("m1");
    // Numbered segments come first by sequence_id, whatever their start times, and unnumbered ones
    // follow by audio_start_time. That gives one (1), two (2), early (3.0), late (5.0).
    add_segment("two", 2, 9.0);
    add_segment("late", std::nullopt, 5.0);
    add_segment("one", 1, 20.0);
    add_segment("early", std::nullopt, 3.0);
    auto details = MeetingsRepository::get_meeting(pool(), "m1");
    ASSERT_TRUE(details) << details.error().text();
    std::vector<std::string> order;
    for (const auto& segment : details->transcripts) order.push_back(segment.id);
    EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "early", "late"}));
    EXPECT_EQ(details->transcripts.front().text, "text of one");
    EXPECT_EQ(details->transcripts.front().sequence_id, 1);
}

TEST_F(MeetingsRepositoryTest, SpeakerNamesAppearOnlyForANonEmptyObject) {
    add_meeting("m1");
    // NULL, empty text, an empty object, an array and non-JSON all read back as no speaker names
    // rather than an error.
    for (const auto& stored : {std::optional<std::string>(), std::optional<std::string>(""),
                                                    std::optional<std::string>("{}"),
                                                    std::optional<std::string>("[\"A\"]"),
                                                    std::optional<std::string>("not json")}) {
        run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", stored);
        auto details = MeetingsRepository::get_meeting(pool(), "m1");
        ASSERT_TRUE(details);
        EXPECT_FALSE(details->speaker_names) << stored.value_or("NULL");
    }
    run("UPDATE meetings SET speaker_names = '{\"A\":\"Alice\"}' WHERE id = 'm1'");
    auto details = MeetingsRepository::get_meeting(pool(), "m1");
    ASSERT_TRUE(details && details->speaker_names);
    EXPECT_EQ((*details->speaker_names)["A"], "Alice");
}

TEST_F(MeetingsRepositoryTest, UndecodableRowIsTheColumnDecodeError) {
    // A created_at that is not a timestamp makes the whole read fail with ColumnDecode.
    run("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('bad', 't', 'yesterday', 'yesterday')");
    auto details = MeetingsRepository::get_meeting(pool(), "bad");
    ASSERT_FALSE(details);
    EXPECT_EQ(details.error().kind(), sql::ErrorKind::ColumnDecode);
}

TEST_F(MeetingsRepositoryTest, SimpleReadsAndUpdates) {
    add_meeting("m1");
    // A missing meeting reads as false for title_user_set and as no template, not as an error.
    EXPECT_EQ(MeetingsRepository::get_title_user_set(pool(), "missing"), false);
    EXPECT_EQ(MeetingsRepository::get_template_id(pool(), "m1"), std::nullopt);
    EXPECT_EQ(MeetingsRepository::get_template_id(pool(), "missing"), std::nullopt);

    ASSERT_TRUE(MeetingsRepository::update_template_id(pool(), "m1", "standard_meeting"));
    EXPECT_EQ(MeetingsRepository::get_template_id(pool(), "m1"), "standard_meeting");
    // update_template_id reports success even for an unknown id, unlike update_folder_path and
    // update_title, which return false.
    EXPECT_TRUE(MeetingsRepository::update_template_id(pool(), "missing", "x"));

    // A marker value in updated_at shows that set_transcription_mode leaves that column untouched.
    run("UPDATE meetings SET updated_at = 'before' WHERE id = 'm1'");
    ASSERT_TRUE(MeetingsRepository::set_transcription_mode(pool(), "m1", "cloud"));
    EXPECT_EQ(text("SELECT transcription_mode FROM meetings WHERE id = 'm1'"), "cloud");
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), "before");

    LogCapture logs;
    // Only the successful update logs under kTarget; the missing meeting just returns false.
    EXPECT_EQ(MeetingsRepository::update_folder_path(pool(), "m1", "/rec/m1"), true);
    EXPECT_EQ(MeetingsRepository::update_folder_path(pool(), "missing", "/rec/x"), false);
    EXPECT_EQ(logs.messages_of(std::string(kTarget)),
              std::vector<std::string>{"Updated folder_path for meeting m1: /rec/m1"});
}

TEST_F(MeetingsRepositoryTest, UpdateTitleLeavesTheUserFlagAlone) {
    add_meeting("m1");
    run("UPDATE meetings SET title_user_set = 1 WHERE id = 'm1'");
    // The title is stored untrimmed and title_user_set stays 1. An empty id fails outright instead
    // of returning false.
    EXPECT_EQ(MeetingsRepository::update_title(pool(), "m1", "  Spaced  "), true);
    EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "  Spaced  ");
    EXPECT_EQ(MeetingsRepository::get_title_user_set(pool(), "m1"), true);
    EXPECT_EQ(MeetingsRepository::update_title(pool(), "missing", "x"), false);
    EXPECT_FALSE(MeetingsRepository::update_title(pool(), "", "x"));
}

TEST_F(MeetingsRepositoryTest, UpdateTagsRemovesThenAppends) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> remove;
        std::optional<std::string> add;
        std::string expected;
    };
    // Each case removes every copy of the listed tags, matching case exactly, then appends the new
    // tag even if it is already present. A NULL column starts as an empty list.
    const Case cases[] = {
        {std::nullopt, {}, "a", R"(["a"])"},
        {R"(["x","y"])", {"x"}, "z", R"(["y","z"])"},
        {R"(["x","y"])", {}, "y", R"(["x","y","y"])"},
        {R"(["x","X","x"])", {"x"}, std::nullopt, R"(["X"])"},
    };
    add_meeting("m1");
    for (const auto& c : cases) {
        run("UPDATE meetings SET tags = ? WHERE id = 'm1'", c.stored);
        EXPECT_EQ(MeetingsRepository::update_tags(pool(), "m1", c.remove, c.add), true);
        EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'm1'"), c.expected);
    }
}

TEST_F(MeetingsRepositoryTest, UpdateTagsLogsTheListAndSkipsMissingMeetings) {
    add_meeting("m1", "t", R"(["x","y"])");
    LogCapture logs;
    EXPECT_EQ(MeetingsRepository::update_tags(pool(), "m1", {"x"}, "z"), true);
    EXPECT_EQ(MeetingsRepository::update_tags(pool(), "missing", {}, "z"), false);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings"), 1);
    // The logged list puts a space after each comma, unlike the stored JSON.
    EXPECT_EQ(logs.messages_of(std::string(kTarget)), std::vector<std::string>{R"(Set tags ["y", "z"] for meeting m1)"});
}

TEST_F(MeetingsRepositoryTest, UpdateTagsRefusesStoredTagsThatAreNotAnArrayOfStrings) {
    // Stored tags that are not JSON, not an array, or hold a non-string all fail with the parse
    // error and leave the column unchanged. Each case deletes the meeting so add_meeting can reuse
    // m1.
    for (const std::string_view stored : {"not json", R"({"a":1})", "[1]"}) {
        add_meeting("m1", "t", std::string(stored));
        auto updated = MeetingsRepository::update_tags(pool(), "m1", {}, "z");
        ASSERT_FALSE(updated) << stored;
        EXPECT_TRUE(updated.error().message().starts_with("Failed to parse tags JSON: ")) << updated.error().text();
        EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'm1'"), stored);
        run("DELETE FROM meetings");
    }
}

// Two threads each append 25 distinct tags to the same meeting. All 50 must end up present, each
// exactly once, which fails if one thread's read-modify-write overwrites the other's.
TEST_F(MeetingsRepositoryTest, ConcurrentTagChangesOfOneMeetingAllSurvive) {
    add_meeting("m1");
    constexpr int kPerThread = 25;
    auto add_tags = [&](char prefix) {
        for (int i = 0; i < kPerThread; ++i) {
            auto updated =
                MeetingsRepository::update_tags(pool(), "m1", {}, std::string(1, prefix) + std::to_string(i));
            EXPECT_TRUE(updated && *updated) << (updated ? "" : updated.error().text());
        }
    };
    {
        // The jthreads join when the inner block ends, before the counts are read.
        std::jthread first(add_tags, 'a');
        std::jthread second(add_tags, 'b');
    }
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings m, json_each(m.tags)"), 2 * kPerThread);
    for (const char* tag : {"a0", "a24", "b0", "b24"})
        EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings m, json_each(m.tags) WHERE value = ?", tag), 1) << tag;
}

TEST_F(MeetingsRepositoryTest, MergeSpeakerNamesAppliesTrimmedUpdatesInKeyOrder) {
    add_meeting("m1");
    run(R"(UPDATE meetings SET speaker_names = '{"B":"Bob","C":"Carl"}' WHERE id = 'm1')");
    // Keys and names are trimmed, and an empty name or a null removes the label. The non-string
    // value and the blank key are dropped, so B and C go and only A is added, which the log
    // reports as 1 label.
    const auto updates = core::Json::parse(R"({" A ":" Alice ","B":"","C":null,"D":5,"  ":"Nobody"})");
    LogCapture logs;
    auto merged = MeetingsRepository::merge_speaker_names(pool(), "m1", updates);
    ASSERT_TRUE(merged) << merged.error().text();
    EXPECT_EQ(core::to_compact_text(*merged), R"({"A":"Alice"})");
    EXPECT_EQ(text("SELECT speaker_names FROM meetings WHERE id = 'm1'"), R"({"A":"Alice"})");
    EXPECT_TRUE(logs.contains("Merged speaker names for meeting m1 (1 labels named)"));

    EXPECT_EQ(MeetingsRepository::get_speaker_names(pool(), "m1"), core::Json::parse(R"({"A":"Alice"})"));

    // Removing the last label stores NULL rather than {}, and get_speaker_names then returns no
    // value. A missing meeting gives RowNotFound.
    auto emptied = MeetingsRepository::merge_speaker_names(pool(), "m1", core::Json::parse(R"({"A":null})"));
    ASSERT_TRUE(emptied);
    EXPECT_EQ(core::to_compact_text(*emptied), "{}");
    EXPECT_EQ(text("SELECT speaker_names FROM meetings WHERE id = 'm1'"), std::nullopt);
    EXPECT_EQ(MeetingsRepository::get_speaker_names(pool(), "m1"), std::nullopt);
    EXPECT_EQ(MeetingsRepository::get_speaker_names(pool(), "missing").error().kind(), sql::ErrorKind::RowNotFound);

    // The merged object is stored with its keys sorted, K before Z, whatever order they arrived
    // in.
    ASSERT_TRUE(MeetingsRepository::merge_speaker_names(pool(), "m1", core::Json::parse(R"({"Z":"Zed","K":"Kay"})")));
    EXPECT_EQ(text("SELECT speaker_names FROM meetings WHERE id = 'm1'"), R"({"K":"Kay","Z":"Zed"})");

    auto missing = MeetingsRepository::merge_speaker_names(pool(), "missing", updates);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), sql::ErrorKind::RowNotFound);
}

TEST_F(MeetingsRepositoryTest, AutoSummaryStateSetAndGuardedTransitions) {
    add_meeting("m1");
    LogCapture logs;
    // The state changes only when the current one is in the expected list. An empty list matches
    // nothing, and nullopt in the list matches a NULL state.
    EXPECT_EQ(MeetingsRepository::transition_auto_summary_state(pool(), "m1", {}, "running"), false);
    EXPECT_EQ(MeetingsRepository::transition_auto_summary_state(pool(), "m1", {std::nullopt}, "requested"), true);
    EXPECT_EQ(MeetingsRepository::get_auto_summary_state(pool(), "m1"), "requested");
    // With the state now requested, a list of NULL and failed no longer matches.
    EXPECT_EQ(MeetingsRepository::transition_auto_summary_state(pool(), "m1", {std::nullopt, "failed"}, "running"),
              false);
    EXPECT_EQ(MeetingsRepository::transition_auto_summary_state(pool(), "m1", {"requested", "failed"}, "running"),
              true);
    // set_auto_summary_state returns the number of rows changed: 1 for m1 and 0 for an unknown id.
    EXPECT_EQ(MeetingsRepository::set_auto_summary_state(pool(), "m1", std::nullopt), 1u);
    EXPECT_EQ(MeetingsRepository::get_auto_summary_state(pool(), "m1"), std::nullopt);
    EXPECT_EQ(MeetingsRepository::set_auto_summary_state(pool(), "missing", "failed"), 0u);
    // A state word that tries to break out of its quotes is just a value.
    EXPECT_EQ(MeetingsRepository::transition_auto_summary_state(pool(), "m1", {"x' OR '1'='1"}, "hacked"), false);
    EXPECT_EQ(MeetingsRepository::get_auto_summary_state(pool(), "m1"), std::nullopt);

    const auto messages = logs.messages_of(std::string(kTarget));
    // The first line logged is the skipped transition from the empty expected list, named by its
    // target state.
    EXPECT_EQ(messages.front(), "State transition to 'running' skipped for meeting_id: m1 (not in expected state)");
    EXPECT_NE(std::ranges::find(messages, "Transitioned auto_summary_state to 'requested' for meeting_id: m1"),
              messages.end());
    EXPECT_NE(std::ranges::find(messages, "Set auto_summary_state='NULL' for meeting_id: m1"), messages.end());
}

TEST_F(MeetingsRepositoryTest, DeleteMeetingTakesItsRowsWithIt) {
    add_meeting("m1");
    add_meeting("m2");
    // Both meetings get a row in every dependent table, so a count of 1 in each shows that
    // deleting m1 removed only m1's rows.
    for (const char* id : {"m1", "m2"}) {
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp) VALUES (?, ?, 'x', 't')",
            std::string("t-") + id, id);
        run("INSERT INTO summary_processes (meeting_id, status, created_at, updated_at) VALUES (?, 'PENDING', 'a', 'a')",
            id);
        run("INSERT INTO transcript_chunks (meeting_id, transcript_text, model, model_name, created_at) "
            "VALUES (?, 'x', 'm', 'n', 'a')",
            id);
        run("INSERT INTO user_notes (meeting_id) VALUES (?)", id);
    }
    LogCapture logs;
    EXPECT_EQ(MeetingsRepository::delete_meeting(pool(), "m1"), true);
    for (const char* table : {"transcripts", "summary_processes", "transcript_chunks", "user_notes"})
        EXPECT_EQ(integer(std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
    EXPECT_TRUE(logs.contains("Successfully deleted meeting m1 and all associated data"));

    // An unknown id returns false and logs that it was not found, while a blank id makes the call
    // fail.
    EXPECT_EQ(MeetingsRepository::delete_meeting(pool(), "missing"), false);
    EXPECT_TRUE(logs.contains("Meeting missing not found for deletion"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meetings"), 1);
    EXPECT_FALSE(MeetingsRepository::delete_meeting(pool(), "  "));
}

}  // namespace
}  // namespace velmaris::database::repositories
