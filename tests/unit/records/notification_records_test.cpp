// Reading the notification settings, auto-pause preferences and the prompt
// cache: required keys, trailing defaults, the array form and its limits.
#include <gtest/gtest.h>

#include <string>

#include "core/record.hpp"
#include "core/uuid.hpp"
#include "records/notification_records.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::records {
namespace {

using namespace velmaris::records::testing;
using core::record::from_text;
using core::record::to_text;

// Each case is handed to expect_outcome from the shared read_cases header. A case names a reader
// (tree_read<T> or text_read<T>), the input text, and either kReads or the exact error message
// expected.
class NotificationRecordReading : public ::testing::TestWithParam<ReadCase> {};

// The whole check lives in expect_outcome, so this body stays one line for every case in the
// table.
TEST_P(NotificationRecordReading, GivesTheReaderText) { expect_outcome(GetParam()); }

// A settings object with every required key; `extra` goes before the last member.
constexpr const char* kPreferences =
    R"({"show_recording_started":false,"show_recording_stopped":false,"show_recording_paused":true,)"
    R"("show_recording_resumed":true,"show_transcription_complete":true,"show_meeting_reminders":true,)"
    R"("show_system_errors":true,"meeting_reminder_minutes":[15,5]})";

// Builds a settings object from the eight fixed leading keys and splices `preferences` in as the
// value of notification_preferences. `tail` is appended before the closing brace, so it must begin
// with a comma to stay valid JSON.
std::string settings_with(const std::string& preferences, const std::string& tail = "") {
    // None of the action_items keys are written here, so every read of this text relies on their
    // defaults.
    return R"({"recording_notifications":true,"time_based_reminders":false,"meeting_reminders":true,)"
           R"("respect_do_not_disturb":true,"notification_sound":true,"system_permission_granted":false,)"
           R"("consent_given":true,"manual_dnd_mode":false,"notification_preferences":)" +
           preferences + tail + "}";
}

// ------------------------------------------------------ notification family --

INSTANTIATE_TEST_SUITE_P(
    NotificationFamily, NotificationRecordReading,
    ::testing::Values(
        ReadCase{"SettingsNeedConsentGiven", tree_read<NotificationSettings>,
                 R"({"recording_notifications":true,"time_based_reminders":true,"meeting_reminders":true,)"
                 R"("respect_do_not_disturb":true,"notification_sound":true,"system_permission_granted":false,)"
                 R"("manual_dnd_mode":false,"notification_preferences":[false,false,true,true,true,true,true,[]]})",
                 "missing field `consent_given`"},
        ReadCase{"PreferencesHaveNoDefaults", tree_read<NotificationPreferences>,
                 R"({"show_recording_started":false,"show_recording_stopped":false,"show_recording_paused":true,)"
                 R"("show_recording_resumed":true,"show_transcription_complete":true,"show_meeting_reminders":true,)"
                 R"("meeting_reminder_minutes":[]})",
                 "missing field `show_system_errors`"},
        ReadCase{"PreferencesRefuseText", tree_read<NotificationPreferences>, R"("all")",
                 "invalid type: string \"all\", expected struct NotificationPreferences"},
        ReadCase{"ReminderMinutesRefuseNegative", tree_read<NotificationPreferences>,
                 R"([false,false,true,true,true,true,true,[15,-5]])", "invalid value: integer `-5`, expected u64"},
        ReadCase{"ReminderMinutesRefuseFraction", tree_read<NotificationPreferences>,
                 R"([false,false,true,true,true,true,true,[2.5]])",
                 "invalid type: floating point `2.5`, expected u64"},
        ReadCase{"PreferencesArrayNeedsEight", tree_read<NotificationPreferences>,
                 R"([false,false,true,true,true,true,true])",
                 "invalid length 7, expected struct NotificationPreferences with 8 elements"},
        ReadCase{"SettingsArrayOfNineTakesDefaults", tree_read<NotificationSettings>,
                 R"([true,true,true,true,true,false,false,false,[false,false,true,true,true,true,true,[15,5]]])",
                 kReads},
        ReadCase{"SettingsArrayOfEight", tree_read<NotificationSettings>,
                 R"([true,true,true,true,true,false,false,false])",
                 "invalid length 8, expected struct NotificationSettings with 12 elements"},
        ReadCase{"SettingsArrayOfThirteen", tree_read<NotificationSettings>,
                 R"([true,true,true,true,true,false,false,false,[false,false,true,true,true,true,true,[]],)"
                 R"(true,"morning",30,1])",
                 "invalid length 13, expected fewer elements in array"},
        ReadCase{"SnoozeRefusesNegative", tree_read<NotificationSettings>,
                 R"([true,true,true,true,true,false,false,false,[false,false,true,true,true,true,true,[]],)"
                 R"(true,"morning",-30])",
                 "invalid value: integer `-30`, expected u64"},
        ReadCase{"SettingsFileWithRepeatedKey", text_read<NotificationSettings>,
                 R"({"consent_given":true,"consent_given":false})",
                 "duplicate field `consent_given` at line 1 column 37"},
        ReadCase{"AutoPauseFromEmptyObject", tree_read<AutoPauseSettings>, "{}", kReads},
        ReadCase{"AutoPauseRefusesFifthElement", tree_read<AutoPauseSettings>, "[true,3,30,false,1]",
                 "invalid length 5, expected fewer elements in array"},
        ReadCase{"PausedStateNeedsPausedAt", tree_read<PausedState>, R"({"meeting_id":"m"})",
                 "missing field `paused_at`"},
        ReadCase{"PausedStateRefusesFraction", tree_read<PausedState>, R"({"meeting_id":"m","paused_at":1.5})",
                 "invalid type: floating point `1.5`, expected i64"},
        ReadCase{"PausedStateArrayOfIdOnly", tree_read<PausedState>, R"(["m"])",
                 "invalid length 1, expected struct PausedState with 2 elements"},
        ReadCase{"PausedStateArrayOfTwo", tree_read<PausedState>, R"(["m",1714550400000])", kReads},
        ReadCase{"PromptsNeedLatestUpdatedAt", tree_read<CachedPrompts>,
                 R"({"cacheVersion":2,"latestVersion":"v","fetchedAt":"f","prompts":{}})",
                 "missing field `latestUpdatedAt`"},
        ReadCase{"PromptsSkipUnknownKeys", tree_read<CachedPrompts>,
                 R"({"source":"cdn","cacheVersion":2,"latestVersion":"v","fetchedAt":"f","latestUpdatedAt":"u",)"
                 R"("prompts":{}})",
                 kReads},
        ReadCase{"PromptsVersionRefusesFloat", tree_read<CachedPrompts>, R"([2.0,"v","f","u",{}])",
                 "invalid type: floating point `2.0`, expected u32"},
        ReadCase{"PromptsVersionRefusesNegative", tree_read<CachedPrompts>, R"([-1,"v","f","u",{}])",
                 "invalid value: integer `-1`, expected u32"},
        ReadCase{"PromptTextMustBeText", tree_read<CachedPrompts>, R"([2,"v","f","u",{"summary":{"en":1}}])",
                 "invalid type: integer `1`, expected a string"},
        ReadCase{"PromptLanguagesMustBeAnObject", tree_read<CachedPrompts>, R"([2,"v","f","u",{"summary":"x"}])",
                 "invalid type: string \"x\", expected a map"},
        ReadCase{"PromptsArrayOfFour", tree_read<CachedPrompts>, R"([2,"v","f","u"])",
                 "invalid length 4, expected struct CachedPrompts with 5 elements"},
        ReadCase{"PromptsArrayOfSix", tree_read<CachedPrompts>, R"([2,"v","f","u",{},1])",
                 "invalid length 6, expected fewer elements in array"},
        ReadCase{"PromptsRefuseNumber", tree_read<CachedPrompts>, "7",
                 "invalid type: integer `7`, expected struct CachedPrompts"}),
    kCaseName);

// The array cases show the rule behind these defaults. Eight elements are refused as too short for
// twelve, nine read, and thirteen are too many. So the first nine fields are required and only the
// last three may be left out.
TEST(NotificationSettingsReading, MissingTrailingKeysTakeTheirDefaults) {
    // The temporary string from settings_with lives until the end of this full expression, so
    // c_str stays valid for the whole read.
    const auto settings = read_tree<NotificationSettings>(settings_with(kPreferences).c_str());
    EXPECT_TRUE(settings.action_items_due_notifications);
    EXPECT_EQ(settings.action_items_reminder_time, "morning");
    EXPECT_EQ(settings.action_items_snooze_minutes, 30u);
    // settings_with writes false here, so this shows a value that was given is kept and not
    // replaced by a default.
    EXPECT_FALSE(settings.time_based_reminders);
}

// "theme" is accepted on read but not kept: writing the record back loses any key the record does
// not model.
TEST(NotificationSettingsReading, UnknownMemberIsDroppedOnWriteBack) {
    const auto text = settings_with(kPreferences, R"(,"theme":"dark")");
    const auto settings = read_tree<NotificationSettings>(text.c_str());
    // find returns npos only when "theme" appears nowhere in the written text.
    EXPECT_EQ(to_text(settings).find("theme"), std::string::npos);
}

// The preferences may come as an eight-element array in field order instead of an object.
// Comparing written text checks every field at once without needing operator==.
TEST(NotificationSettingsReading, PreferencesArrayEqualsObjectForm) {
    // Position by position this matches kPreferences: six flags false, false, true, true, true,
    // true, then show_system_errors true, then the minutes [15,5].
    const auto as_array = settings_with(R"([false,false,true,true,true,true,true,[15,5]])");
    EXPECT_EQ(to_text(read_tree<NotificationSettings>(as_array.c_str())),
              to_text(read_tree<NotificationSettings>(settings_with(kPreferences).c_str())));
}

// Names map to fixed hours: afternoon to 14, at_due to 23, morning to 9. Matching is
// case-sensitive, and "Afternoon" falls back to 9, the same hour as morning.
TEST(NotificationSettingsReading, ReminderHourFollowsTheReminderTime) {
    EXPECT_EQ(action_items_reminder_hour("afternoon"), 14);
    EXPECT_EQ(action_items_reminder_hour("at_due"), 23);
    EXPECT_EQ(action_items_reminder_hour("morning"), 9);
    EXPECT_EQ(action_items_reminder_hour("Afternoon"), 9);
}

// An empty object reads, so every field has a default. Elsewhere a five-element array is refused,
// which bounds the record at four fields.
TEST(AutoPauseReading, EmptyObjectIsTheDefaultRecord) {
    const auto settings = read_tree<AutoPauseSettings>("{}");
    // The expected defaults, in field order, are false, 3, 30 and false; comparing written text
    // avoids needing an equality operator.
    EXPECT_EQ(to_text(settings), to_text(AutoPauseSettings{false, 3, 30, false}));
}

// read_prompts_cache_file accepts the record either bare or nested under "cachedPrompts" in an
// outer object. Other outer keys such as "savedBy" are ignored, and both forms give the same
// record.
TEST(PromptsCacheFile, WrappedAndBareRecordAreTheSame) {
    constexpr const char* kRecord =
        R"({"cacheVersion":2,"latestVersion":"v","fetchedAt":"f","latestUpdatedAt":"u","prompts":{"s":{"en":"x"}}})";
    const auto bare = read_prompts_cache_file(kRecord);
    const auto wrapped = read_prompts_cache_file(std::string(R"({"savedBy":"page","cachedPrompts":)") + kRecord + "}");
    // The message picks whichever read failed: if bare succeeded, the failure must be in wrapped,
    // so its error is the one shown.
    ASSERT_TRUE(bare && wrapped) << (bare ? wrapped.error().message : bare.error().message);
    EXPECT_EQ(to_text(*bare), to_text(*wrapped));
    // prompts maps a prompt name to a map from language to text. at throws on a missing key, which
    // fails the test.
    EXPECT_EQ(bare->prompts.at("s").at("en"), "x");
}

// Errors from inside the wrapper count their position in the whole outer text, not in the nested
// record.
TEST(PromptsCacheFile, ErrorsInsideTheWrapperCarryTheirPosition) {
    const auto read = read_prompts_cache_file(R"({"cachedPrompts":{"cacheVersion":"2"}})");
    ASSERT_FALSE(read.has_value());
    // Column 36 is the closing quote of "2", counted from the outer opening brace at column 1, so
    // the position marks the end of the bad value. The duplicate-key case agrees: its column 37 is
    // the closing quote of the repeated key.
    EXPECT_EQ(read.error().message, "invalid type: string \"2\", expected u32 at line 1 column 36");
}

}  // namespace
}  // namespace velmaris::records
