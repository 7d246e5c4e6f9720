// Reading what the services send back: provider replies (extra keys at every
// level skipped), the model catalogue, lecture study aids, transcript
// segments from the page, the issue feed and the timetable reply.
#include <gtest/gtest.h>

#include <string>

#include "records/command_results.hpp"
#include "records/issue_feed_records.hpp"
#include "records/lecture_records.hpp"
#include "records/provider_records.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::records {
namespace {

using namespace velmaris::records::testing;
using core::record::to_text;

// All three case tables below share this one fixture. Each ReadCase carries its own reader, input
// and expected string, so a new case is only a new ReadCase appended to a table.
class ServiceRecordReading : public ::testing::TestWithParam<ReadCase> {};

// The outcome is compared as a plain string, either kReads or the exact error text. Any change in
// a reader's wording, type names or column counting breaks these cases.
TEST_P(ServiceRecordReading, GivesTheReaderText) { expect_outcome(GetParam()); }

// These replies go through text_read, so each error ends with a position. The column is that of
// the last character read when reading stopped. For example, in ChatReplyContentNull, column 38 is
// the final l of null. In ChatReplyWithoutChoices, column 10 is the closing brace where choices is
// found to be missing. An empty choices array reads, so no choice is required.
INSTANTIATE_TEST_SUITE_P(
    ProviderReplies, ServiceRecordReading,
    ::testing::Values(
        ReadCase{"ChatReplyWithoutChoices", text_read<OpenAIResponse>, R"({"id":"x"})",
                 "missing field `choices` at line 1 column 10"},
        ReadCase{"ChatReplyContentNull", text_read<ChatResponse>, R"({"choices":[{"message":{"content":null}}]})",
                 "invalid type: null, expected a string at line 1 column 38"},
        ReadCase{"ChatReplyOfNoChoices", text_read<ChatResponse>, R"({"choices":[]})", kReads},
        ReadCase{"ChoiceAsText", text_read<OpenAIResponse>, R"({"choices":["hi"]})",
                 "invalid type: string \"hi\", expected struct OpenAIChoice at line 1 column 16"},
        ReadCase{"ClientChoiceAsText", text_read<ChatResponse>, R"({"choices":["hi"]})",
                 "invalid type: string \"hi\", expected struct Choice at line 1 column 16"},
        ReadCase{"AnthropicBlockWithoutText", text_read<AnthropicResponse>,
                 R"({"content":[{"type":"text","text":"a"},{"type":"tool_use"}]})",
                 "missing field `text` at line 1 column 58"},
        ReadCase{"ClaudeBlockWithType", text_read<ClaudeChatResponse>,
                 R"({"id":"m","content":[{"type":"text","text":"a"}],"usage":{}})", kReads},
        ReadCase{"CatalogueEntryWithoutId", text_read<OpenRouterResponse>, R"({"data":[{"id":"a"},{"name":"b"}]})",
                 "missing field `id` at line 1 column 32"},
        ReadCase{"CatalogueNegativeContext", text_read<OpenRouterResponse>,
                 R"({"data":[{"id":"a","context_length":-1}]})", "invalid value: integer `-1`, expected u32 at line 1 column 38"},
        ReadCase{"CatalogueContextOverflow", text_read<OpenRouterResponse>,
                 R"({"data":[{"id":"a","top_provider":{"context_length":4294967296}}]})",
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 62"},
        ReadCase{"CatalogueOptionalsNullOrEmpty", text_read<OpenRouterResponse>,
                 R"({"data":[{"id":"a","top_provider":null,"pricing":{}},{"id":"b"}]})", kReads}),
    kCaseName);

// Most cases here use tree_read, so their messages carry no position. LectureSummaryJson also
// reads from an array, filled by position. Two elements give title and topic and read, while one
// is refused. The message still names all 9 fields, so the later fields may be left off in array
// form.
INSTANTIATE_TEST_SUITE_P(
    LectureAndSegments, ServiceRecordReading,
    ::testing::Values(
        ReadCase{"LectureWithoutTopic", text_read<LectureSummaryJson>, R"({"title":"T"})",
                 "missing field `topic` at line 1 column 13"},
        ReadCase{"LectureArrayOfTwo", tree_read<LectureSummaryJson>, R"(["T","t"])", kReads},
        ReadCase{"LectureArrayOfOne", tree_read<LectureSummaryJson>, R"(["T"])",
                 "invalid length 1, expected struct LectureSummaryJson with 9 elements"},
        ReadCase{"ConceptWithoutExplanation", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","key_concepts":[{"term":"pH"}]})", "missing field `explanation`"},
        ReadCase{"DefinitionWithoutDefinition", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","definitions":[{"term":"pH"}]})", "missing field `definition`"},
        ReadCase{"HomeworkHintNull", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","homework_assignments":[{"description":"d","due_date_hint":null}]})",
                 kReads},
        ReadCase{"HomeworkWithoutDescription", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","homework_assignments":[{}]})", "missing field `description`"},
        ReadCase{"ReadingOptionalNull", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","readings_assigned":[{"citation":"c","optional":null}]})",
                 "invalid type: null, expected a boolean"},
        ReadCase{"ReadingWithoutCitation", tree_read<LectureSummaryJson>,
                 R"({"title":"T","topic":"t","readings_assigned":[{"optional":true}]})", "missing field `citation`"},
        ReadCase{"SegmentOfThreeKeys", tree_read<TranscriptSegment>, R"({"id":"s","text":"t","timestamp":"0"})",
                 kReads},
        ReadCase{"SegmentWithoutText", tree_read<TranscriptSegment>, R"({"id":"s","timestamp":"0"})",
                 "missing field `text`"},
        ReadCase{"SegmentWithExtraKeys", tree_read<TranscriptSegment>,
                 R"({"id":"s","text":"t","timestamp":"0","meeting_id":"m","source":"mic"})", kReads},
        ReadCase{"SegmentSequenceOfFraction", tree_read<TranscriptSegment>,
                 R"({"id":"s","text":"t","timestamp":"0","sequence_id":1.5})",
                 "invalid type: floating point `1.5`, expected i64"},
        ReadCase{"SegmentSequenceNegative", tree_read<TranscriptSegment>,
                 R"({"id":"s","text":"t","timestamp":"0","sequence_id":-4})", kReads},
        ReadCase{"SegmentSequenceOverflow", tree_read<TranscriptSegment>,
                 R"({"id":"s","text":"t","timestamp":"0","sequence_id":9223372036854775808})",
                 "invalid value: integer `9223372036854775808`, expected i64"},
        ReadCase{"SegmentSpeakerOfNumber", tree_read<TranscriptSegment>,
                 R"({"id":"s","text":"t","timestamp":"0","speaker_id":0})",
                 "invalid type: integer `0`, expected a string"},
        ReadCase{"SegmentArrayOfTen", tree_read<TranscriptSegment>,
                 R"(["s","t","0",null,null,null,"A",null,3,null])", kReads},
        ReadCase{"SegmentArrayOfThree", tree_read<TranscriptSegment>, R"(["s","t","0"])",
                 "invalid length 3, expected struct TranscriptSegment with 10 elements"},
        ReadCase{"ProfileWithoutEmail", text_read<Profile>,
                 R"({"id":"p","name":"N","created_at":"c","updated_at":"u"})",
                 "missing field `email` at line 1 column 55"}),
    kCaseName);

// Release, milestone and issue records are read as arrays. Unknown keys such as "x" are skipped,
// and nulls are accepted for name, body and published_at. Milestone counts are i64, so a
// whole-valued 3.0 is still refused as a floating point.
INSTANTIATE_TEST_SUITE_P(
    IssueFeedAndTimetable, ServiceRecordReading,
    ::testing::Values(
        ReadCase{"ReleaseOfNulls", text_read<std::vector<GitHubRelease>>,
                 R"([{"id":1,"tag_name":"v1","name":null,"body":null,"published_at":null,"html_url":"u","x":{}}])",
                 kReads},
        ReadCase{"ReleaseWithoutTag", text_read<std::vector<GitHubRelease>>, R"([{"id":1,"html_url":"u"}])",
                 "missing field `tag_name` at line 1 column 24"},
        ReadCase{"MilestoneCountOfFloat", text_read<std::vector<GitHubMilestone>>,
                 R"([{"id":1,"title":"M","state":"open","open_issues":3.0,"closed_issues":0,"html_url":"u"}])",
                 "invalid type: floating point `3.0`, expected i64 at line 1 column 53"},
        ReadCase{"IssueOfNoLabels", text_read<std::vector<GitHubIssue>>,
                 R"([{"id":1,"number":2,"title":"t","state":"open","labels":[],"created_at":"c","html_url":"u"}])",
                 kReads},
        ReadCase{"IssueLabelsNull", text_read<std::vector<GitHubIssue>>,
                 R"([{"id":1,"number":2,"title":"t","state":"open","labels":null,"created_at":"c","html_url":"u"}])",
                 "invalid type: null, expected a sequence at line 1 column 60"},
        ReadCase{"IssueLabelWithoutColor", text_read<std::vector<GitHubIssue>>,
                 R"([{"id":1,"number":2,"title":"t","state":"open","labels":[{"name":"bug"}],"created_at":"c",)"
                 R"("html_url":"u"}])",
                 "missing field `color` at line 1 column 71"},
        ReadCase{"GeminiOfNothing", text_read<GeminiResponse>, "{}", kReads},
        ReadCase{"GeminiPartWithoutText", text_read<GeminiResponse>,
                 R"({"candidates":[{"content":{"parts":[{"inlineData":{}}]}}]})", kReads},
        ReadCase{"GeminiCandidateWithoutContent", text_read<GeminiResponse>, R"({"candidates":[{}]})",
                 "missing field `content` at line 1 column 17"},
        ReadCase{"GeminiErrorWithoutMessage", text_read<GeminiResponse>, R"({"error":{"code":400}})",
                 "missing field `message` at line 1 column 21"},
        ReadCase{"ScheduleEntryWithNull", text_read<ExtractedSchedule>,
                 R"({"classes":[{"course_name":"C","instructor":null,"day":"Monday","start_time":"9:00 AM",)"
                 R"("end_time":"10:00 AM","location":"B"}]})",
                 "invalid type: null, expected a string at line 1 column 48"},
        ReadCase{"ScheduleEntryWithoutLocation", text_read<ExtractedSchedule>,
                 R"({"classes":[{"course_name":"C","instructor":"","day":"Monday","start_time":"9:00 AM",)"
                 R"("end_time":"10:00 AM"}]})",
                 "missing field `location` at line 1 column 107"},
        ReadCase{"LatencyOfNoKeys", text_read<LatencyMs>, "{}", kReads},
        ReadCase{"LatencyRefusesNull", text_read<LatencyMs>, R"({"stt":null})",
                 "invalid type: null, expected u64 at line 1 column 11"}),
    kCaseName);

// Unknown keys appear at the top, choice and message levels. Equal to_text output shows that none
// of them is kept in the record.
TEST(ProviderReplyReading, ExtraKeysAtEveryLevelChangeNothing) {
    const auto plain = read_tree<OpenAIResponse>(R"({"choices":[{"message":{"content":"A"}}]})");
    const auto noisy = read_tree<OpenAIResponse>(
        R"({"id":"c1","object":"chat","choices":[{"index":0,"message":{"role":"assistant","content":"A",)"
        R"("refusal":null},"finish_reason":"stop"}],"usage":{"total_tokens":3}})");
    EXPECT_EQ(to_text(plain), to_text(noisy));
    EXPECT_EQ(noisy.choices.at(0).message.content, "A");
}

// A null top_provider reads as absent. An empty pricing object reads as present, with both prices
// absent.
TEST(ProviderReplyReading, CatalogueOptionalsReadAsAbsent) {
    const auto catalogue =
        read_tree<OpenRouterResponse>(R"({"data":[{"id":"a","top_provider":null,"pricing":{}},{"id":"b"}]})");
    ASSERT_EQ(catalogue.data.size(), 2u);
    EXPECT_FALSE(catalogue.data[0].top_provider.has_value());
    ASSERT_TRUE(catalogue.data[0].pricing.has_value());
    EXPECT_FALSE(catalogue.data[0].pricing->prompt || catalogue.data[0].pricing->completion);
    // The second entry has only its id, so every optional field stays empty.
    EXPECT_FALSE(catalogue.data[1].name || catalogue.data[1].context_length || catalogue.data[1].pricing);
}

// Only title and topic are required, and the seven lists default to empty.
TEST(LectureReading, TitleAndTopicGiveSevenEmptyLists) {
    const auto lecture = read_tree<LectureSummaryJson>(R"({"title":"T","topic":"t"})");
    EXPECT_TRUE(lecture.key_concepts.empty() && lecture.definitions.empty() && lecture.examples_given.empty() &&
                lecture.homework_assignments.empty() && lecture.readings_assigned.empty() &&
                lecture.exam_topics_mentioned.empty() && lecture.questions_to_review.empty());
    // The text reader, with the keys in reverse order, must give the same record as the tree
    // reader.
    const auto from_text_form = core::record::from_text<LectureSummaryJson>(R"({"topic":"t","title":"T"})");
    ASSERT_TRUE(from_text_form.has_value());
    EXPECT_EQ(to_text(*from_text_form), to_text(lecture));
}

// Leaving optional out gives the same record as writing false, so the default is false.
TEST(LectureReading, ReadingOptionalLeftOutIsFalse) {
    const auto lecture = read_tree<LectureSummaryJson>(
        R"({"title":"T","topic":"t","readings_assigned":[{"citation":"a"},{"citation":"a","optional":false}]})");
    EXPECT_EQ(to_text(lecture.readings_assigned[0]), to_text(lecture.readings_assigned[1]));
}

TEST(LectureReading, ValueTreeReadsBackToTheSameRecord) {
    // Every list gets one entry, so the round trip through a value tree covers each nested record
    // type.
    LectureSummaryJson lecture{"T", "t", {{"a", "b"}}, {{"c", "d"}}, {"e"}, {{"f", "soon"}}, {{"g", true}}, {"h"}, {"i"}};
    const auto again = core::record::from_json<LectureSummaryJson>(core::record::to_value_tree(lecture));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(to_text(*again), to_text(lecture));
}

// to_text writes back only the fields the records keep. The label's id and description and the
// issue's user are dropped, while a null body is written back as null.
TEST(IssueFeedReading, LabelsKeepOnlyNameAndColor) {
    const auto issues = read_tree<std::vector<GitHubIssue>>(
        R"([{"id":1,"number":2,"title":"t","body":null,"state":"open","labels":[{"id":7,"name":"known-issue",)"
        R"("color":"d73a4a","description":"x"}],"created_at":"c","html_url":"u","user":{}}])");
    EXPECT_EQ(to_text(issues),
              R"([{"id":1,"number":2,"title":"t","body":null,"state":"open",)"
              R"("labels":[{"name":"known-issue","color":"d73a4a"}],"created_at":"c","html_url":"u"}])");
}

// An empty object gives neither candidates nor error. A part without text leaves text absent, not
// empty.
TEST(TimetableReading, CandidatesAbsentAndPartWithoutText) {
    const auto empty = read_tree<GeminiResponse>("{}");
    EXPECT_FALSE(empty.candidates || empty.error);
    const auto part = read_tree<GeminiResponse>(R"({"candidates":[{"content":{"parts":[{}]}}]})");
    EXPECT_FALSE(part.candidates->at(0).content.parts.at(0).text.has_value());
}

// A left-out cleanup reads as 0.
TEST(LatencyReading, OnlySttGivesZeroCleanup) {
    const auto latency = read_tree<LatencyMs>(R"({"stt":120})");
    EXPECT_EQ(latency.stt, 120u);
    EXPECT_EQ(latency.cleanup, 0u);
}

}  // namespace
}  // namespace velmaris::records
