// Reading the model's briefing and extraction replies and the processed,
// internally tagged analysis.
#include <gtest/gtest.h>

#include <string>

#include "core/record.hpp"
#include "core/uuid.hpp"
#include "records/briefing_records.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::records {
namespace {

using namespace velmaris::records::testing;
using core::record::from_text;
using core::record::to_text;

// Each ReadCase is run by expect_outcome and named by kCaseName; text reads report line and
// column, tree reads do not.
class BriefingRecordReading : public ::testing::TestWithParam<ReadCase> {};

// The parameter bundles the reader, input and expected outcome, kReads meaning the input must read
// without error.
TEST_P(BriefingRecordReading, GivesTheReaderText) { expect_outcome(GetParam()); }

// ---------------------------------------------------------- briefing family --

INSTANTIATE_TEST_SUITE_P(
    BriefingFamily, BriefingRecordReading,
    ::testing::Values(
        ReadCase{"GamePlanReplyOfGreetingOnly", text_read<RawGamePlanResponse>, R"({"greeting":"Hi"})", kReads},
        ReadCase{"GamePlanReplyNeedsGreeting", text_read<RawGamePlanResponse>, R"({"do_now":[]})",
                 "missing field `greeting` at line 1 column 13"},
        ReadCase{"GamePlanReplyItemNeedsId", text_read<RawGamePlanResponse>,
                 R"({"greeting":"Hi","defer":[{"summary":"s"}]})", "missing field `id` at line 1 column 41"},
        ReadCase{"GamePlanReplyRefusesNullList", text_read<RawGamePlanResponse>, R"({"greeting":"Hi","do_now":null})",
                 "invalid type: null, expected a sequence at line 1 column 30"},
        ReadCase{"GamePlanReplyRefusesTrailingText", text_read<RawGamePlanResponse>, R"({"greeting":"Hi"} ok)",
                 "trailing characters at line 1 column 19"},
        ReadCase{"GamePlanReplyArrayOfNone", tree_read<RawGamePlanResponse>, "[]",
                 "invalid length 0, expected struct RawGamePlanResponse with 5 elements"},
        ReadCase{"ThemesReplyNeedsClusters", text_read<RawThemesResponse>, R"({"greeting":"Hi"})",
                 "missing field `clusters` at line 1 column 17"},
        ReadCase{"ThemesReplyClusterOfNothing", text_read<RawThemesResponse>, R"({"greeting":"Hi","clusters":[{}]})",
                 kReads},
        ReadCase{"ThemesReplySkipsConfidence", text_read<RawThemesResponse>,
                 R"({"confidence":0.9,"greeting":"Hi","clusters":[{"confidence":1,"items":[{"id":"a","x":[]}]}]})",
                 kReads},
        ReadCase{"ProcessedItemWithoutSummary", tree_read<GamePlanItem>, R"({"id":"a","reason":"r"})", kReads},
        ReadCase{"ProcessedItemNeedsReason", tree_read<GamePlanItem>, R"({"id":"a","summary":"s"})",
                 "missing field `reason`"},
        ReadCase{"ProcessedItemArrayOfTwo", tree_read<GamePlanItem>, R"(["a","s"])",
                 "invalid length 2, expected struct GamePlanItem with 3 elements"},
        ReadCase{"ProcessedPlanNeedsEveryList", tree_read<GamePlanAnalysis>, R"({"doNow":[],"schedule":[],"delegate":[]})",
                 "missing field `defer`"},
        ReadCase{"ProcessedClusterNeedsNarrative", tree_read<ThemesAnalysis>, R"({"clusters":[{"theme":"t","items":[]}]})",
                 "missing field `narrative`"},
        ReadCase{"ExtractedPriorityMustBeText", text_read<std::vector<ActionItemExtracted>>,
                 R"([{"text":"a","priority":"low"},{"text":"b","priority":1}])",
                 "invalid type: integer `1`, expected a string at line 1 column 55"},
        ReadCase{"ExtractedArrayOfOne", tree_read<ActionItemExtracted>, R"(["t"])",
                 "invalid length 1, expected struct ActionItemExtracted with 2 elements"},
        ReadCase{"AnalysisOfThemes", tree_read<BriefingAnalysis>, R"({"clusters":[],"type":"themes"})", kReads},
        ReadCase{"AnalysisNeedsItsTag", tree_read<BriefingAnalysis>, R"({"clusters":[]})", "missing field `type`"},
        ReadCase{"AnalysisOfUnknownKind", text_read<BriefingAnalysis>, R"({"type":"plan"})",
                 "unknown variant `plan`, expected `game_plan` or `themes` at line 1 column 14"},
        ReadCase{"AnalysisTagMustBeText", tree_read<BriefingAnalysis>, R"({"type":1})",
                 "invalid type: integer `1`, expected variant identifier"},
        ReadCase{"AnalysisReadsTheKindsFields", tree_read<BriefingAnalysis>, R"({"type":"game_plan","doNow":[]})",
                 "missing field `schedule`"},
        ReadCase{"AnalysisRefusesArray", tree_read<BriefingAnalysis>, R"(["themes",[]])",
                 "invalid type: sequence, expected internally tagged enum BriefingAnalysis"}),
    kCaseName);

// Raw reply lists default to empty and item summary and reason to empty strings, unlike processed
// items, where reason is required. The array form maps by position to id, summary, reason.
TEST(BriefingReading, RawDefaultsAndArrayFormMatchTheObjectForm) {
    const auto reply = read_tree<RawGamePlanResponse>(R"({"greeting":"Hi","schedule":[{"id":"a"}]})");
    EXPECT_TRUE(reply.do_now.empty() && reply.delegate.empty() && reply.defer.empty());
    ASSERT_EQ(reply.schedule.size(), 1u);
    EXPECT_EQ(reply.schedule[0].summary, "");
    EXPECT_EQ(reply.schedule[0].reason, "");
    EXPECT_EQ(to_text(read_tree<GamePlanItem>(R"(["a","s","r"])")),
              to_text(read_tree<GamePlanItem>(R"({"reason":"r","id":"a","summary":"s"})")));
}

// kind index 0 is the game plan and 1 the themes, the same order as the tags in the
// unknown-variant message; the text form reads back into the same variant and text.
TEST(BriefingReading, AnalysisRoundTripsThroughItsTaggedForm) {
    const BriefingAnalysis plan{GamePlanAnalysis{{{"a", "s", "r"}}, {}, {{"b", "", "x"}}, {}}};
    const auto again = from_text<BriefingAnalysis>(to_text(plan));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    ASSERT_EQ(again->kind.index(), 0u);
    EXPECT_EQ(to_text(*again), to_text(plan));
    const auto themes = read_tree<BriefingAnalysis>(R"({"type":"themes","clusters":[]})");
    EXPECT_EQ(themes.kind.index(), 1u);
}

}  // namespace
}  // namespace velmaris::records
