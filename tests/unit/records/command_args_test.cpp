// Reading the structured command arguments as the page sends them: one
// parsed tree per argument, reader texts without positions.
#include <gtest/gtest.h>

#include <string>

#include "core/record.hpp"
#include "core/uuid.hpp"
#include "records/command_args.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::records {
namespace {

using namespace velmaris::records::testing;
using core::record::from_text;
using core::record::to_text;

// Fixture for the argument rows; each parameter is one ReadCase.
class CommandArgReading : public ::testing::TestWithParam<ReadCase> {};

// The rows show the argument rules. mode accepts only the texts toggle or push_to_talk. Numeric
// fields take no floats or text, so 10.0 and "10" fail where 0 reads. weeklySlots is a string
// holding list text, so a real list fails. An extra userId key does not stop a read, even as the
// number 1. 4294967296 is one past the largest u32 and fails. text_read, the stored-text reader,
// refuses a repeated key and its message carries line and column, while tree_read messages carry
// neither.
TEST_P(CommandArgReading, GivesTheReaderText) { expect_outcome(GetParam()); }

// ------------------------------------------------------- command arguments --

INSTANTIATE_TEST_SUITE_P(
    CommandArgsFamily, CommandArgReading,
    ::testing::Values(
        ReadCase{"DictationModeOfOtherText", tree_read<DictationSettings>, R"({"mode":"hold"})",
                 "unknown variant `hold`, expected `toggle` or `push_to_talk`"},
        ReadCase{"DictationModeMustBeText", tree_read<DictationSettings>, R"({"mode":0})",
                 "invalid type: integer `0`, expected enum ActivationMode"},
        ReadCase{"DictationHotkeyRefusesNull", tree_read<DictationSettings>, R"({"hotkey":null})",
                 "invalid type: null, expected a string"},
        ReadCase{"StoredDictationSettingsWithRepeatedKey", text_read<DictationSettings>,
                 R"({"language":"en","language":"de"})", "duplicate field `language` at line 1 column 27"},
        ReadCase{"DictationArrayTooLong", tree_read<DictationSettings>, R"(["F9","toggle","en",null,false,[],1])",
                 "invalid length 7, expected fewer elements in array"},
        ReadCase{"ClassReminderRefusesFloat", tree_read<CreateClassPayload>,
                 R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":"[]","reminderMinutesBefore":10.0})",
                 "invalid type: floating point `10.0`, expected i32"},
        ReadCase{"ClassReminderRefusesText", tree_read<CreateClassPayload>,
                 R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":"[]","reminderMinutesBefore":"10"})",
                 "invalid type: string \"10\", expected i32"},
        ReadCase{"ClassReminderOfZero", tree_read<CreateClassPayload>,
                 R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":"[]","reminderMinutesBefore":0,)"
                 R"("folderId":null,"userId":"u"})",
                 kReads},
        ReadCase{"ClassSlotsMustBeText", tree_read<CreateClassPayload>,
                 R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":[],"reminderMinutesBefore":0})",
                 "invalid type: sequence, expected a string"},
        ReadCase{"ClassPayloadRefusesText", tree_read<CreateClassPayload>, R"("Chem")",
                 "invalid type: string \"Chem\", expected struct CreateClassPayload"},
        ReadCase{"BatchSegmentRefusesNegativeIndex", tree_read<BatchCleanRequest>,
                 R"({"segments":[{"index":-1,"text":"t"}]})", "invalid value: integer `-1`, expected u64"},
        ReadCase{"BatchOfNoSegments", tree_read<BatchCleanRequest>, R"({"segments":[]})", kReads},
        ReadCase{"AskNeedsNotesMarkdown", tree_read<AskVelmRequest>,
                 R"({"meetingId":"m","message":"q","conversationHistory":[]})", "missing field `currentNotesMarkdown`"},
        ReadCase{"AskWithEmptyNotes", tree_read<AskVelmRequest>,
                 R"({"meetingId":"m","message":"q","conversationHistory":[],"currentNotesMarkdown":"","userId":1})",
                 kReads},
        ReadCase{"AskHistoryMessageNeedsContent", tree_read<AskVelmRequest>,
                 R"({"meetingId":"m","message":"q","conversationHistory":[{"role":"user"}],"currentNotesMarkdown":""})",
                 "missing field `content`"},
        ReadCase{"PositionArrayOfOne", tree_read<WidgetPosition>, "[10.5]",
                 "invalid length 1, expected struct WidgetPosition with 2 elements"},
        ReadCase{"PositionRefusesText", tree_read<WidgetPosition>, R"({"x":"1","y":2})",
                 "invalid type: string \"1\", expected f64"},
        ReadCase{"AuthNeedsJwt", tree_read<AuthConfig>, R"({"backend_url":"https://h","api_key":"k"})",
                 "missing field `jwt`"},
        ReadCase{"StreamingRateRefusesOverflow", tree_read<CloudStreamingConfig>,
                 R"(["u","k","j","m","en",4294967296])", "invalid value: integer `4294967296`, expected u32"},
        ReadCase{"CleaningConfigNeedsEveryField", tree_read<CleaningConfig>,
                 R"({"enabled":true,"model_name":"m","batch_size":5,"batch_timeout_seconds":30,"dictionary":[]})",
                 "missing field `context_prompt`"},
        ReadCase{"CourseArrayNeedsFourElements", tree_read<CreateCoursePayload>, R"(["s"])",
                 "invalid length 1, expected struct CreateCoursePayload with 4 elements"},
        ReadCase{"CourseArrayWithNulls", tree_read<CreateCoursePayload>, R"(["s",null,null,null])", kReads},
        ReadCase{"TermNeedsKind", tree_read<CreateTermPayload>, R"({"schoolId":"s","label":"Fall"})",
                 "missing field `kind`"},
        ReadCase{"InstructorNeedsName", tree_read<CreateInstructorPayload>, R"({"schoolId":"s"})",
                 "missing field `name`"},
        ReadCase{"SchoolNeedsName", tree_read<CreateSchoolPayload>, R"({"city":"x"})", "missing field `name`"},
        ReadCase{"RescheduleNeedsNewEnd", tree_read<RescheduleOccurrencePayload>,
                 R"({"classId":"c","originalDate":"d","slotIndex":0,"newDate":"d","newStart":"s"})",
                 "missing field `newEnd`"},
        ReadCase{"PatchRefusesNumberForInstructor", tree_read<UpdateClassPayload>, R"({"instructor":5})",
                 "invalid type: integer `5`, expected a string"},
        ReadCase{"TemplateSectionNeedsTitle", tree_read<TemplateSection>, R"({"instruction":"i","format":"f"})",
                 "missing field `title`"},
        ReadCase{"TemplateSectionArrayOfFive", tree_read<TemplateSection>, R"(["id","t","i","f",null])",
                 "invalid length 5, expected struct TemplateSection with 6 elements"}),
    kCaseName);

// An empty object and a two-element array both read, and every member not given falls back to its
// default.
TEST(DictationSettingsReading, EmptyObjectAndShortArrayTakeTheDefaults) {
    const auto defaults = read_tree<DictationSettings>("{}");
    EXPECT_EQ(defaults.hotkey, "F9");
    EXPECT_EQ(defaults.mode, ActivationMode::Toggle);
    EXPECT_EQ(defaults.language, "en");
    EXPECT_FALSE(defaults.mic_device.has_value());
    EXPECT_FALSE(defaults.screen_context_enabled);
    // The default exclusion list has two entries; the short-array check below counts on that.
    EXPECT_EQ(defaults.screen_context_exclusions, (std::vector<std::string>{"1Password", "Keychain Access"}));
    const auto push = read_tree<DictationSettings>(R"({"mode":"push_to_talk"})");
    EXPECT_EQ(push.mode, ActivationMode::PushToTalk);
    // The push-to-talk reading is rebuilt with its mode set back to Toggle and must write the same
    // text as the defaults, which shows that mode was the only member the one key changed.
    EXPECT_EQ(to_text(DictationSettings{push.hotkey, ActivationMode::Toggle, push.language, push.mic_device,
                                        push.screen_context_enabled, push.screen_context_exclusions}),
              to_text(defaults));
    // An array fills members in declared order, hotkey then mode, and every member past its end
    // takes its default.
    const auto short_array = read_tree<DictationSettings>(R"(["F8","push_to_talk"])");
    EXPECT_EQ(short_array.hotkey, "F8");
    EXPECT_EQ(short_array.language, "en");
    // Two entries means the default exclusions were kept, not replaced by an empty list.
    EXPECT_EQ(short_array.screen_context_exclusions.size(), 2u);
}

// Values given on purpose are kept even when they look empty.
TEST(DictationSettingsReading, GivenValuesStayAsSent) {
    const auto settings = read_tree<DictationSettings>(R"({"mic_device":"","screen_context_exclusions":[]})");
    // An empty mic name stays an empty string rather than becoming no value.
    EXPECT_EQ(settings.mic_device, std::optional<std::string>(""));
    // An empty exclusion list stays empty instead of falling back to the two defaults.
    EXPECT_TRUE(settings.screen_context_exclusions.empty());
    // An explicit null for mic_device gives no value, the same as leaving the key out.
    EXPECT_FALSE(read_tree<DictationSettings>(R"({"mic_device":null})").mic_device.has_value());
}

// The integer 20 in the array form reads into the floating y as 20.0.
TEST(WidgetPositionReading, ArrayOfNumbersTakesIntegersAsFloats) {
    const auto position = read_tree<WidgetPosition>("[10.5, 20]");
    EXPECT_EQ(position.x, 10.5);
    EXPECT_EQ(position.y, 20.0);
}

// folder_id has only two states: a left-out key and null both end as no value.
TEST(ClassPayloadReading, AbsentAndNullFolderBothMeanNone) {
    const auto without = read_tree<CreateClassPayload>(
        R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":"[]","reminderMinutesBefore":0})");
    const auto with_null = read_tree<CreateClassPayload>(
        R"({"name":"C","startsOn":"a","endsOn":"b","weeklySlots":"[]","reminderMinutesBefore":0,"folderId":null})");
    EXPECT_FALSE(without.folder_id.has_value());
    EXPECT_FALSE(with_null.folder_id.has_value());
}

// instructor, location and school_id keep null apart from absent, while name is a plain optional
// for which null and absent end the same.
TEST(ClassPatchReading, NullClearsOnlyTheThreeStateFields) {
    const auto clear = read_tree<UpdateClassPayload>(R"({"instructor":null})");
    // An explicit null puts instructor in its null state, and location, which was not sent, stays
    // absent.
    EXPECT_TRUE(clear.instructor.is_null());
    EXPECT_TRUE(clear.location.is_absent());
    const auto nothing = read_tree<UpdateClassPayload>("{}");
    // An empty patch leaves every checked field absent or unset.
    EXPECT_TRUE(nothing.instructor.is_absent() && nothing.school_id.is_absent() && !nothing.name);
    const auto name_null = read_tree<UpdateClassPayload>(R"({"name":null,"termId":"t"})");
    // A null name reads as no value and cannot be told apart from a left-out name.
    EXPECT_FALSE(name_null.name.has_value());
    // The other keys in the same object still read, so term_id holds "t".
    EXPECT_EQ(name_null.term_id.value(), "t");
}

// A section read without an id gets a newly made one at each reading.
TEST(TemplateSectionReading, MissingIdIsFreshAtEveryReading) {
    constexpr const char* kSection = R"({"title":"T","instruction":"I","format":"list","itemFormat":null})";
    const auto first = read_tree<TemplateSection>(kSection);
    const auto second = read_tree<TemplateSection>(kSection);
    // The generated id must pass the uuid check, and the id is printed if it fails.
    EXPECT_TRUE(core::is_valid_uuid(first.id)) << first.id;
    // In the 8-4-4-4-12 layout, index 14 is the first character of the third group, the version
    // digit, so the id must be version 4.
    EXPECT_EQ(first.id[14], '4');
    // Hex letters must be lowercase; any of A to F fails the check.
    EXPECT_EQ(first.id.find_first_of("ABCDEF"), std::string::npos);
    // Two reads of the same text give different ids, so the id is made at read time and is not
    // fixed.
    EXPECT_NE(first.id, second.id);
    // An itemFormat of null gives no value.
    EXPECT_FALSE(first.item_format.has_value());
    // An id that is given is kept as sent.
    EXPECT_EQ(read_tree<TemplateSection>(R"({"id":"s1","title":"T","instruction":"I","format":"f"})").id, "s1");
}

// Only segments is required, and the five optional members stay unset.
TEST(BatchCleanRequestReading, OnlySegmentsGiveNoOptionalValues) {
    const auto request = read_tree<BatchCleanRequest>(R"({"segments":[]})");
    EXPECT_TRUE(request.segments.empty());
    // An unset optional converts to false, so this one check covers all five.
    EXPECT_FALSE(request.dictionary || request.prior_context || request.model_name || request.system_prompt ||
                 request.language);
}

}  // namespace
}  // namespace velmaris::records
