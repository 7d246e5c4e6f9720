// Reading a Notification as the page sends it: required fields, the array
// form, and the externally tagged enumerations; what the history row takes.
#include <gtest/gtest.h>

#include "notifications/notification.hpp"
#include "unit/records/read_cases.hpp"

namespace velmaris::notifications {
namespace {

using namespace velmaris::records::testing;

// The smallest object that reads. Every required field is present, the optional id, icon and
// action_url are left out, and the unit variants are given as bare strings.
constexpr const char* kMinimal =
    R"({"title":"T","body":"B","notification_type":"Test","priority":"Low","timeout":"Default",)"
    R"("sound":false,"actions":[]})";

// Splices raw JSON text into the three enumeration slots, so each argument must already be JSON: a
// string variant carries its own quotes, as in the defaults. The doubled braces are literal braces
// for fmt.
std::string with(const char* type, const char* priority = "\"Low\"", const char* timeout = "\"Default\"") {
    return fmt::format(R"({{"title":"T","body":"B","notification_type":{},"priority":{},"timeout":{},)"
                       R"("sound":false,"actions":[]}})",
                       type, priority, timeout);
}

// Gives the outcome as text, which the cases compare either with kReads for a successful read or
// with the exact error message.
std::string outcome_of(const std::string& json) { return tree_read<Notification>(json.c_str()); }

TEST(NotificationReading, OptionalFieldsAbsentNullOrUnknownKeysGiveTheSameRecord) {
    const auto plain = read_tree<Notification>(kMinimal);
    EXPECT_FALSE(plain.id || plain.icon || plain.action_url);
    EXPECT_EQ(plain.notification_type.kind, NotificationType::Kind::Test);
    EXPECT_EQ(plain.priority, NotificationPriority::Low);
    // Explicit nulls for the optional fields, and an unknown "extra" key that is skipped rather
    // than rejected, must give a record equal to the minimal one.
    const auto nulls = read_tree<Notification>(
        R"({"id":null,"icon":null,"action_url":null,"extra":{"x":1},"title":"T","body":"B",)"
        R"("notification_type":"Test","priority":"Low","timeout":"Default","sound":false,"actions":[]})");
    EXPECT_EQ(nulls, plain);
}

// A unit variant reads from a bare string or from a one-key map holding null. Newtype variants
// (SystemError, MeetingReminder, Seconds) read only from the map form, so a bare string for them
// fails. Any other JSON kind is refused.
TEST(NotificationReading, EnumerationsFollowTheTaggingRules) {
    struct Case {
        std::string json;
        std::string outcome;
    };
    const std::vector<Case> cases{
        {with(R"({"Test":null})"), kReads},
        {with(R"({"SystemError":"disk full"})"), kReads},
        {with(R"({"MeetingReminder":15})"), kReads},
        {with(R"("SystemError")"), "invalid type: unit variant, expected newtype variant"},
        {with(R"({"Test":3})"), "invalid type: integer `3`, expected unit variant"},
        {with(R"("Recording")"),
         "unknown variant `Recording`, expected one of `RecordingStopped`, `TranscriptionComplete`, `NotesReady`, "
         "`MeetingReminder`, `SystemError`, `ActionItemReminder`, `Test`"},
        {with(R"(7)"), "invalid type: integer `7`, expected string or map"},
        {with(R"("Test")", R"("normal")"),
         "unknown variant `normal`, expected one of `Low`, `Normal`, `High`, `Critical`"},
        {with(R"("Test")", R"("Low")", R"({"Seconds":5})"), kReads},
        {with(R"("Test")", R"("Low")", R"("Seconds")"), "invalid type: unit variant, expected newtype variant"},
        {with(R"("Test")", R"("Low")", R"({"Seconds":-1})"), "invalid value: integer `-1`, expected u64"},
        {with(R"("Test")", R"("Low")", R"({"Seconds":1.5})"), "invalid type: floating point `1.5`, expected u64"},
        {with(R"("Test")", R"("Low")", R"({"Seconds":5,"Never":null})"),
         "invalid length 2, expected map with a single key"},
        {with(R"("Test")", R"(null)"), "invalid type: null, expected string or map"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome_of(c.json), c.outcome) << c.json;
    // The SystemError payload is stored in the error field.
    EXPECT_EQ(read_tree<Notification>(with(R"({"SystemError":"disk full"})").c_str()).notification_type.error,
              "disk full");
    EXPECT_EQ(read_tree<Notification>(with(R"("Test")", R"("Low")", R"({"Seconds":5})").c_str()).timeout,
              (NotificationTimeout{NotificationTimeout::Kind::Seconds, 5}));
}

// Neither sound nor actions has a default, and a missing one is reported by name.
TEST(NotificationReading, RequiredFieldsAndArrayLength) {
    EXPECT_EQ(outcome_of(R"({"title":"T","body":"B","notification_type":"Test","priority":"Low",)"
                         R"("timeout":"Default","actions":[]})"),
              "missing field `sound`");
    EXPECT_EQ(outcome_of(R"({"title":"T","body":"B","notification_type":"Test","priority":"Low",)"
                         R"("timeout":"Default","sound":true})"),
              "missing field `actions`");
    // Only the prefix is checked, so any text after the field name is left free.
    EXPECT_TRUE(text_read<Notification>(R"({"title":"T","title":"U"})").starts_with("duplicate field `title`"));
    // The array form is positional, with ten elements in a fixed order. action_url comes last, and
    // each action is itself the array [id, title, action_type].
    const std::string ten = R"([null,"T","B","Test","High","Never",null,true,[["a","Open","Button"]],"/x"])";
    const auto record = read_tree<Notification>(ten.c_str());
    EXPECT_EQ(record.action_url, "/x");
    ASSERT_EQ(record.actions.size(), 1u);
    EXPECT_EQ(record.actions[0].title, "Open");
    // Nine elements fail even though the tenth is an optional field, because the array form needs
    // every slot. Eleven fail as too many.
    EXPECT_EQ(outcome_of(R"([null,"T","B","Test","High","Never",null,true,[]])"),
              "invalid length 9, expected struct Notification with 10 elements");
    EXPECT_EQ(outcome_of(R"([null,"T","B","Test","High","Never",null,true,[],null,1])"),
              "invalid length 11, expected fewer elements in array");
    // An action in map form still needs action_type, and only Button and Reply are variants.
    EXPECT_EQ(outcome_of(R"([null,"T","B","Test","High","Never",null,true,[{"id":"a","title":"b"}],null])"),
              "missing field `action_type`");
    EXPECT_EQ(outcome_of(R"([null,"T","B","Test","High","Never",null,true,[["a","b","Link"]],null])"),
              "unknown variant `Link`, expected `Button` or `Reply`");
}

// Only RecordingStopped maps to "recording" and only ActionItemReminder to "action_items". Every
// other kind is filed as "system", and priorities become lowercase names.
TEST(NotificationHistoryNames, CategoryAndPriorityTexts) {
    using K = NotificationType::Kind;
    const std::vector<std::pair<K, std::string_view>> categories{
        {K::RecordingStopped, "recording"}, {K::TranscriptionComplete, "system"}, {K::NotesReady, "system"},
        {K::MeetingReminder, "system"},     {K::SystemError, "system"},           {K::ActionItemReminder, "action_items"},
        {K::Test, "system"}};
    for (const auto& [kind, category] : categories) EXPECT_EQ(history_category(notification_type(kind)), category);
    EXPECT_EQ(history_priority(NotificationPriority::Critical), "critical");
    EXPECT_EQ(history_priority(NotificationPriority::Low), "low");
}

// The notification shows for five seconds. Any title that is present, even an empty one, is
// appended after "for: ", so only nullopt gives the shorter sentence.
TEST(NotesReadyNotification, BodyWithAndWithoutTitle) {
    const auto untitled = notes_ready_notification(std::nullopt);
    EXPECT_EQ(untitled.title, "Notes ready!");
    EXPECT_EQ(untitled.body, "AI-generated notes are now available.");
    EXPECT_EQ(untitled.timeout, (NotificationTimeout{NotificationTimeout::Kind::Seconds, 5}));
    EXPECT_EQ(untitled.notification_type.kind, NotificationType::Kind::NotesReady);
    EXPECT_EQ(notes_ready_notification("Standup").body, "AI-generated notes are now available for: Standup");
    EXPECT_EQ(notes_ready_notification("").body, "AI-generated notes are now available for: ");
}

}  // namespace
}  // namespace velmaris::notifications
