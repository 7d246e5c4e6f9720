// Reading the cloud's pulled batches: every list defaults to empty but
// refuses null, the pulled meeting is private unless told otherwise, its
// speaker names keep three states, and one bad row fails the whole batch.
#include <gtest/gtest.h>

#include <string>

#include "records/cloud_pull_records.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::records {
namespace {

using namespace velmaris::records::testing;

// Each parameter is one ReadCase row from the shared read helpers; the class only gives those rows
// a fixture to run under.
class CloudPullReading : public ::testing::TestWithParam<ReadCase> {};

// Every row runs this one body: expect_outcome takes the row's reader and input and checks the
// result against the row's expected text, which is either kReads for a read that succeeds or the
// exact reader message.
TEST_P(CloudPullReading, GivesTheReaderText) { expect_outcome(GetParam()); }

// The rows fix the reader's rules. A list key may be left out, but null or a map there fails.
// sequence_id takes only an integer, so 3.0 fails, while duration and audio_end_time take 3 and
// 3.5 alike. A record given as an array must reach a set length. slot_index 2147483648 is one past
// the largest i32, 2147483647, so it fails instead of wrapping. A note's content_json takes any
// tree, here a list of mixed values.
INSTANTIATE_TEST_SUITE_P(
    CloudPullFamily, CloudPullReading,
    ::testing::Values(
        ReadCase{"EmptyBatch", tree_read<CloudSyncPullData>, "{}", kReads},
        ReadCase{"MeetingsNull", tree_read<CloudSyncPullData>, R"({"meetings":null})",
                 "invalid type: null, expected a sequence"},
        ReadCase{"MeetingsNotAList", tree_read<CloudSyncPullData>, R"({"meetings":{}})",
                 "invalid type: map, expected a sequence"},
        ReadCase{"MeetingRowAsText", tree_read<CloudSyncPullData>, R"({"meetings":["m1"]})",
                 "invalid type: string \"m1\", expected struct PullMeeting"},
        ReadCase{"TranscriptWithoutTimestamp", tree_read<CloudSyncPullData>,
                 R"({"transcripts":[{"id":"t","meeting_id":"m","transcript":"x"}]})", "missing field `timestamp`"},
        ReadCase{"TranscriptSequenceOfFloat", tree_read<PullTranscript>,
                 R"({"id":"t","meeting_id":"m","transcript":"x","timestamp":"0","sequence_id":3.0})",
                 "invalid type: floating point `3.0`, expected i64"},
        ReadCase{"TranscriptDurationsOfAnyNumber", tree_read<PullTranscript>,
                 R"({"id":"t","meeting_id":"m","transcript":"x","timestamp":"0","duration":3,"audio_end_time":3.5})",
                 kReads},
        ReadCase{"TranscriptArrayMayEndBeforeItsSpeaker", tree_read<PullTranscript>,
                 R"(["t","m","x","0",null,null,null,null,null,null,null])", kReads},
        ReadCase{"TranscriptArrayNeedsEveryOptional", tree_read<PullTranscript>,
                 R"(["t","m","x","0",null,null,null,null,null,null])",
                 "invalid length 10, expected struct PullTranscript with 13 elements"},
        ReadCase{"FolderArrayOfSeven", tree_read<PullFolder>, R"(["f","n","t",0,null,null,null])", kReads},
        ReadCase{"FolderArrayOfSix", tree_read<PullFolder>, R"(["f","n","t",0,null,null])",
                 "invalid length 6, expected struct PullFolder with 8 elements"},
        ReadCase{"MeetingArrayOfFour", tree_read<PullMeeting>, R"(["m","T",null,null])",
                 "invalid length 5, expected struct PullMeeting with 12 elements"},
        ReadCase{"SchoolArrayOfNine", tree_read<PullSchool>, R"(["s","n","n",null,null,null,null,null,null])",
                 kReads},
        ReadCase{"SchoolArrayOfEight", tree_read<PullSchool>, R"(["s","n","n",null,null,null,null,null])",
                 "invalid length 8, expected struct PullSchool with 13 elements"},
        ReadCase{"ClassArrayEndingAfterTerm", tree_read<PullClass>,
                 R"(["c","f","n",null,null,null,"a","b","[]",10,null,null,null])",
                 "invalid length 14, expected struct PullClass with 17 elements"},
        ReadCase{"ExceptionArrayOfTwelve", tree_read<PullClassException>,
                 R"(["e","c","d",0,"cancel",null,null,null,null,null,null,null])", kReads},
        ReadCase{"SchoolBatchArrayOfThree", tree_read<SchoolSyncPullData>, R"([[],[],[]])",
                 "invalid length 8, expected struct SchoolSyncPullData with 10 elements"},
        ReadCase{"ClassWithoutReminder", tree_read<PullClass>,
                 R"({"id":"c","folder_id":"f","name":"n","starts_on":"a","ends_on":"b","weekly_slots":"[]"})",
                 "missing field `reminder_minutes_before`"},
        ReadCase{"ClassRowAsNumber", tree_read<SchoolSyncPullData>, R"({"classes":[1]})",
                 "invalid type: integer `1`, expected struct PullClass"},
        ReadCase{"TemplateDescriptionNull", tree_read<PullTemplate>, R"({"id":"t","name":"n","description":null})",
                 "invalid type: null, expected a string"},
        ReadCase{"FolderWithoutTag", tree_read<PullFolder>, R"({"id":"f","name":"n"})", "missing field `tag`"},
        ReadCase{"SummaryWithoutStatus", tree_read<PullSummary>, R"({"meeting_id":"m"})", "missing field `status`"},
        ReadCase{"NoteWithAnyDocument", tree_read<PullUserNote>,
                 R"({"id":"n","meeting_id":"m","content_json":{"blocks":[1,"a",null]},"user_id":"u"})", kReads},
        ReadCase{"SchoolWithoutNormalizedName", tree_read<PullSchool>, R"({"id":"s","name":"n"})",
                 "missing field `normalized_name`"},
        ReadCase{"TermWithoutKind", tree_read<PullTerm>, R"({"id":"t","school_id":"s","label":"l"})",
                 "missing field `kind`"},
        ReadCase{"CourseOfIdsOnly", tree_read<PullCourse>, R"({"id":"c","school_id":"s"})", kReads},
        ReadCase{"InstructorWithoutName", tree_read<PullInstructor>, R"({"id":"i","school_id":"s"})",
                 "missing field `name`"},
        ReadCase{"ExceptionSlotOverflow", tree_read<PullClassException>,
                 R"({"id":"e","class_id":"c","original_date":"d","slot_index":2147483648,"kind":"cancel"})",
                 "invalid value: integer `2147483648`, expected i32"},
        ReadCase{"AlarmWithoutKind", tree_read<PullAlarmLog>, R"({"id":"a","class_id":"c","occurrence_date":"d"})",
                 "missing field `alarm_kind`"},
        ReadCase{"EmptySchoolBatch", tree_read<SchoolSyncPullData>, R"({"has_more":true,"user_id":"u"})", kReads},
        ReadCase{"SchoolBatchRefusesNullFolders", tree_read<SchoolSyncPullData>, R"({"folders":null})",
                 "invalid type: null, expected a sequence"}),
    kCaseName);

// An object with no keys must read as a batch, because every list and the flag have defaults.
TEST(CloudPullReading, EmptyObjectIsAnEmptyBatch) {
    const auto batch = read_tree<CloudSyncPullData>("{}");
    // All seven lists are checked at once; a default other than an empty list for any of them
    // fails here.
    EXPECT_TRUE(batch.meetings.empty() && batch.transcripts.empty() && batch.summaries.empty() &&
                batch.user_notes.empty() && batch.folders.empty() && batch.templates.empty() &&
                batch.summary_revisions.empty());
    // server_time stays unset when its key is left out, rather than taking some zero time.
    EXPECT_FALSE(batch.server_time.has_value());
    // has_more defaults to false when the key is left out.
    EXPECT_FALSE(batch.has_more);
}

// Three readings of one meeting show which fields keep three states and which ones collapse to
// two.
TEST(CloudPullReading, MeetingDefaultsAndThreeStateNames) {
    // Only id and title are given, so every other member comes from its default.
    const auto minimal = read_tree<PullMeeting>(R"({"id":"m","title":"T"})");
    // is_private defaults to true, so a pulled meeting is private unless the input says false.
    EXPECT_TRUE(minimal.is_private);
    EXPECT_FALSE(minimal.title_user_set);
    // A left-out speaker_names key reads as the absent state, which is kept apart from an explicit
    // null.
    EXPECT_TRUE(minimal.speaker_names.is_absent());
    EXPECT_FALSE(minimal.tags.has_value());

    // With an explicit null for both keys, speaker_names moves to its null state, while tags ends
    // unset exactly as when its key was left out.
    const auto removed = read_tree<PullMeeting>(R"({"id":"m","title":"T","speaker_names":null,"tags":null})");
    EXPECT_TRUE(removed.speaker_names.is_null());
    EXPECT_FALSE(removed.tags.has_value());

    const auto named = read_tree<PullMeeting>(
        R"({"id":"m","title":"T","is_private":false,"speaker_names":{"A":"Ann"},"tags":["work"]})");
    EXPECT_FALSE(named.is_private);
    // The ASSERT stops the test before value() is called when no map is held.
    ASSERT_TRUE(named.speaker_names.has_value());
    EXPECT_EQ(named.speaker_names.value().at("A"), "Ann");
    // tags holds the parsed tree, so dumping it gives back the compact list text.
    EXPECT_EQ(named.tags->dump(), R"(["work"])");
}

// Folder position defaults to 0 when its key is left out.
TEST(CloudPullReading, FolderAndTemplateDefaults) {
    EXPECT_EQ(read_tree<PullFolder>(R"({"id":"f","name":"n","tag":"t"})").position, 0);
    const auto pulled = read_tree<PullTemplate>(R"({"id":"t","name":"n"})");
    // description defaults to the empty string when its key is absent, though an explicit null for
    // it fails in the table above.
    EXPECT_EQ(pulled.description, "");
    // Both flags default to false; the || makes the check fail if either one is true.
    EXPECT_FALSE(pulled.is_builtin || pulled.is_favorite);
}

// Revisions are kept as raw trees with no record shape, so an object, a string, null and a number
// all read.
TEST(CloudPullReading, SummaryRevisionsAreKeptAsTheyCame) {
    const auto batch = read_tree<CloudSyncPullData>(R"({"summary_revisions":[{"r":1},"x",null,7]})");
    // The ASSERT runs first so the indexing below never goes past the end.
    ASSERT_EQ(batch.summary_revisions.size(), 4u);
    // A null element is kept in place, not dropped, so index 2 stays null and the count stays 4.
    EXPECT_TRUE(batch.summary_revisions[2].is_null());
    EXPECT_EQ(batch.summary_revisions[0].at("r"), 1);
}

// A single bad row in a batch of 1001 must fail the whole read.
TEST(CloudPullReading, OneBadRowAmongAThousandFailsTheBatch) {
    std::string rows;
    // Builds 1000 transcript rows, each with the four fields that have no default and its own id,
    // t0 to t999.
    for (int i = 0; i < 1000; ++i) {
        // A comma goes before every row except the first, so the list text stays valid.
        if (i) rows += ",";
        rows += R"({"id":"t)" + std::to_string(i) + R"(","meeting_id":"m","transcript":"x","timestamp":"0"})";
    }
    const std::string good = R"({"transcripts":[)" + rows + "]}";
    // The 1000 good rows read on their own, so the failure below can come only from the appended
    // row.
    EXPECT_EQ(tree_read<CloudSyncPullData>(good.c_str()), kReads);
    const std::string bad = R"({"transcripts":[)" + rows + R"(,{"id":"t","meeting_id":"m","transcript":1,"timestamp":"0"}]})";
    // The last row's transcript is the integer 1. The whole batch fails with that row's type
    // message, and the message names no row index or position.
    EXPECT_EQ(tree_read<CloudSyncPullData>(bad.c_str()), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace velmaris::records
