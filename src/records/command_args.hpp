// Structured arguments of the page's commands. Each is read from the JSON
// value of one named argument before the command's body runs; a value that
// does not fit fails the command with the reader's text and no side effect.
//
// Keys are exactly as the page sends them (camelCase for the assistant and
// school payloads, snake_case elsewhere). Credentials (`api_key`, `jwt`) are
// never logged; these records have no text form other than their JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "core/uuid.hpp"

namespace velmaris::records {

using core::record::Tristate;

// `config` of start_cloud_streaming.
struct CloudStreamingConfig {
    // The description below makes all six keys required, so a missing one fails the command even
    // when its value would be empty text. The keys are snake_case, as the page sends them for this
    // command.
    std::string url;
    std::string api_key;
    std::string jwt;
    std::string meeting_id;
    std::string language;
    // The value must fit an unsigned 32-bit integer, so a negative number fails the read. The 0
    // here is only a starting value: the key is required, so a successful read always replaces it.
    std::uint32_t source_sample_rate = 0;
};

// `configData` of api_save_cleaning_config; also the answer of api_get_cleaning_config.
struct CleaningConfig {
    // Every key is required when this is read, so the initializers here only matter when the
    // struct is built in code, for example when it is filled to answer api_get_cleaning_config.
    bool enabled = false;
    std::string model_name;
    // The size and the timeout are signed 32-bit values. Their descriptions set no range beyond
    // fitting that type, so 0 or a negative number is read as given.
    std::int32_t batch_size = 0;
    std::int32_t batch_timeout_seconds = 0;
    // The dictionary is required, but an empty array satisfies it. Only a missing key fails.
    std::vector<std::string> dictionary;
    std::string context_prompt;
};

// The index is unsigned 64-bit, so a negative index fails the read. CleanedSegment in the results
// header uses the same type for its index.
struct BatchSegment {
    std::uint64_t index = 0;
    std::string text;
};

// `request` of api_clean_transcript_batch.
struct BatchCleanRequest {
    // Only `segments` is required, and an empty array passes. Each of the five optionals may be
    // left out, which gives nullopt.
    std::vector<BatchSegment> segments;
    // Unlike CleaningConfig's dictionary, this one can be absent, so nullopt and an empty vector
    // stay distinct after the read.
    std::optional<std::vector<std::string>> dictionary;
    std::optional<std::string> prior_context;
    std::optional<std::string> model_name;
    std::optional<std::string> system_prompt;
    std::optional<std::string> language;
};

// Both keys are required. The description does not check `role` against any list of values.
struct ConversationMessage {
    std::string role;
    std::string content;
};

// `request` of ask_velm.
struct AskVelmRequest {
    // The C++ fields are snake_case but are read from the camelCase keys meetingId, message,
    // conversationHistory and currentNotesMarkdown. Renaming a key in the description changes what
    // the page must send.
    std::string meeting_id;
    std::string message;
    // The history is required but may be an empty array. Each element must have both `role` and
    // `content`, or the whole request fails.
    std::vector<ConversationMessage> conversation_history;
    std::string current_notes_markdown;
    // This field and last_assistant_response_type are the only optional keys, read from
    // forcedIntent and lastAssistantResponseType.
    std::optional<std::string> forced_intent;
    std::optional<std::string> last_assistant_response_type;
};

// JSON holds these modes as "toggle" and "push_to_talk", per VEL_DESCRIBE_ENUM below, and any
// other text fails the read. A new enumerator needs its own pair added there.
enum class ActivationMode { Toggle, PushToTalk };

// `settings` of dictation_set_settings and the stored preference
// `dictation_settings`; `{}` reads as the defaults below.
struct DictationSettings {
    // These initializers repeat the defaulted() values in the description below, and the two must
    // agree. If "F9" changed only here, reading `{}` would still give "F9" while a
    // default-constructed value would not.
    std::string hotkey = "F9";
    ActivationMode mode = ActivationMode::Toggle;
    std::string language = "en";
    // Leaving the key out and sending null both give nullopt.
    std::optional<std::string> mic_device;
    bool screen_context_enabled = false;
    // The two default names apply only when the key is missing. An explicit empty array reads as
    // an empty list, not as the defaults.
    std::vector<std::string> screen_context_exclusions{"1Password", "Keychain Access"};
};

// `position` of dictation_set_widget_position and the preference `dictation_widget_position`.
struct WidgetPosition {
    // Both coordinates are required, so `{}` fails here, unlike DictationSettings.
    double x = 0;
    double y = 0;
};

// `auth` of dictation_set_auth; kept in memory only.
struct AuthConfig {
    // All three keys are required.
    std::string backend_url;
    std::string api_key;
    std::string jwt;
};

// One section of a meeting template; a missing `id` is a fresh UUID at each reading.
struct TemplateSection {
    // The generator runs at each reading, so the same id-less section read twice yields two
    // different ids. An id the page does send is kept as it is.
    std::string id;
    std::string title;
    std::string instruction;
    std::string format;
    // The keys are itemFormat and exampleItemFormat. Because they are optional_omitted, a nullopt
    // leaves the key out when written rather than writing null.
    std::optional<std::string> item_format;
    std::optional<std::string> example_item_format;
};

struct CreateSchoolPayload {
    // Only `name` is required. The other five fields may be absent, which gives nullopt, and their
    // keys are camelCase, as in createdByUserId.
    std::string name;
    std::optional<std::string> city;
    std::optional<std::string> region;
    std::optional<std::string> country;
    std::optional<std::string> website;
    std::optional<std::string> created_by_user_id;
};

struct CreateTermPayload {
    // schoolId, label and kind are required. The dates stay as text and are not parsed while the
    // payload is read.
    std::string school_id;
    std::string label;
    std::string kind;
    std::optional<std::string> academic_year;
    std::optional<std::string> starts_on;
    std::optional<std::string> ends_on;
};

struct CreateCoursePayload {
    // Only schoolId is required, so a course may be created with neither a code nor a title.
    std::string school_id;
    std::optional<std::string> code;
    std::optional<std::string> title;
    std::optional<std::string> department;
};

struct CreateInstructorPayload {
    // schoolId and name are required, and email is optional.
    std::string school_id;
    std::string name;
    std::optional<std::string> email;
};

// `weekly_slots` is JSON text holding the slot array, taken as it is.
struct CreateClassPayload {
    // name, startsOn, endsOn, weeklySlots and reminderMinutesBefore are required. Every id link
    // and display field is optional.
    std::string name;
    std::optional<std::string> instructor;
    std::optional<std::string> location;
    std::optional<std::string> color;
    std::string starts_on;
    std::string ends_on;
    // The value must be a JSON string. Its content is not parsed during the read, so text that is
    // not a valid array still passes here.
    std::string weekly_slots;
    // The key is required and must fit a signed 32-bit integer. The 0 never survives a successful
    // read.
    std::int32_t reminder_minutes_before = 0;
    std::optional<std::string> folder_id;
    std::optional<std::string> course_id;
    std::optional<std::string> instructor_id;
    std::optional<std::string> term_id;
    std::optional<std::string> school_id;
};

// `patch` of api_school_update_class. The plain optionals change their column
// only when given a value (null is no change); the three-state fields clear
// their column when given null and keep it when absent.
struct UpdateClassPayload {
    // Example: for `{"name":null}` and `{}` alike, the name stays unchanged, so this column cannot
    // be cleared through the patch.
    std::optional<std::string> name;
    // Example: `{"instructor":null}` clears the column, `{}` keeps it, and `{"instructor":"Lee"}`
    // sets it.
    Tristate<std::string> instructor;
    Tristate<std::string> location;
    Tristate<std::string> color;
    std::optional<std::string> starts_on;
    std::optional<std::string> ends_on;
    std::optional<std::string> weekly_slots;
    // Because this is a plain optional, the reminder can be changed but not cleared. Null leaves
    // it as it is.
    std::optional<std::int32_t> reminder_minutes_before;
    // The four link ids are three-state, so a class can be detached from its course, instructor,
    // term or school by sending null.
    Tristate<std::string> course_id;
    Tristate<std::string> instructor_id;
    Tristate<std::string> term_id;
    Tristate<std::string> school_id;
};

struct RescheduleOccurrencePayload {
    // Every key is required except newLocation and reason. The dates and times stay as text and
    // are not checked here.
    std::string class_id;
    std::string original_date;
    // The slot index is signed 32-bit and required, so a negative number passes the read.
    std::int32_t slot_index = 0;
    std::string new_date;
    std::string new_start;
    std::string new_end;
    std::optional<std::string> new_location;
    std::optional<std::string> reason;
};

}  // namespace velmaris::records

// Each description names the JSON key, the member and how absence is handled. The order of entries
// follows the declaration order of the fields.
VEL_DESCRIBE_RECORD(velmaris::records::CloudStreamingConfig, "CloudStreamingConfig", required("url", &S::url),
                    required("api_key", &S::api_key), required("jwt", &S::jwt),
                    required("meeting_id", &S::meeting_id), required("language", &S::language),
                    required("source_sample_rate", &S::source_sample_rate));
VEL_DESCRIBE_RECORD(velmaris::records::CleaningConfig, "CleaningConfig", required("enabled", &S::enabled),
                    required("model_name", &S::model_name), required("batch_size", &S::batch_size),
                    required("batch_timeout_seconds", &S::batch_timeout_seconds),
                    required("dictionary", &S::dictionary), required("context_prompt", &S::context_prompt));
VEL_DESCRIBE_RECORD(velmaris::records::BatchSegment, "BatchSegment", required("index", &S::index),
                    required("text", &S::text));
VEL_DESCRIBE_RECORD(velmaris::records::BatchCleanRequest, "BatchCleanRequest", required("segments", &S::segments),
                    optional("dictionary", &S::dictionary), optional("prior_context", &S::prior_context),
                    optional("model_name", &S::model_name), optional("system_prompt", &S::system_prompt),
                    optional("language", &S::language));
VEL_DESCRIBE_RECORD(velmaris::records::ConversationMessage, "ConversationMessage", required("role", &S::role),
                    required("content", &S::content));
VEL_DESCRIBE_RECORD(velmaris::records::AskVelmRequest, "AskVelmRequest", required("meetingId", &S::meeting_id),
                    required("message", &S::message), required("conversationHistory", &S::conversation_history),
                    required("currentNotesMarkdown", &S::current_notes_markdown),
                    optional("forcedIntent", &S::forced_intent),
                    optional("lastAssistantResponseType", &S::last_assistant_response_type));
// The text values here are what JSON holds for the mode, both when reading and when writing.
VEL_DESCRIBE_ENUM(velmaris::records::ActivationMode, "ActivationMode",
                  {velmaris::records::ActivationMode::Toggle, "toggle"},
                  {velmaris::records::ActivationMode::PushToTalk, "push_to_talk"});
// Every field may be left out, in the array form too; `mic_device` also takes null.
VEL_DESCRIBE_RECORD(velmaris::records::DictationSettings, "DictationSettings",
                    defaulted("hotkey", &S::hotkey, std::string("F9")),
                    defaulted("mode", &S::mode, velmaris::records::ActivationMode::Toggle),
                    defaulted("language", &S::language, std::string("en")), defaulted("mic_device", &S::mic_device),
                    defaulted("screen_context_enabled", &S::screen_context_enabled),
                    defaulted("screen_context_exclusions", &S::screen_context_exclusions,
                              [] { return std::vector<std::string>{"1Password", "Keychain Access"}; }));
VEL_DESCRIBE_RECORD(velmaris::records::WidgetPosition, "WidgetPosition", required("x", &S::x), required("y", &S::y));
VEL_DESCRIBE_RECORD(velmaris::records::AuthConfig, "AuthConfig", required("backend_url", &S::backend_url),
                    required("api_key", &S::api_key), required("jwt", &S::jwt));
// The lambda supplies the id only when the key is missing, and it calls new_uuid_v4 again at every
// read.
VEL_DESCRIBE_RECORD(velmaris::records::TemplateSection, "TemplateSection",
                    defaulted("id", &S::id, [] { return velmaris::core::new_uuid_v4(); }),
                    required("title", &S::title), required("instruction", &S::instruction),
                    required("format", &S::format), optional_omitted("itemFormat", &S::item_format),
                    optional_omitted("exampleItemFormat", &S::example_item_format));
VEL_DESCRIBE_RECORD(velmaris::records::CreateSchoolPayload, "CreateSchoolPayload", required("name", &S::name),
                    optional("city", &S::city), optional("region", &S::region), optional("country", &S::country),
                    optional("website", &S::website), optional("createdByUserId", &S::created_by_user_id));
VEL_DESCRIBE_RECORD(velmaris::records::CreateTermPayload, "CreateTermPayload", required("schoolId", &S::school_id),
                    required("label", &S::label), required("kind", &S::kind),
                    optional("academicYear", &S::academic_year), optional("startsOn", &S::starts_on),
                    optional("endsOn", &S::ends_on));
VEL_DESCRIBE_RECORD(velmaris::records::CreateCoursePayload, "CreateCoursePayload",
                    required("schoolId", &S::school_id), optional("code", &S::code), optional("title", &S::title),
                    optional("department", &S::department));
VEL_DESCRIBE_RECORD(velmaris::records::CreateInstructorPayload, "CreateInstructorPayload",
                    required("schoolId", &S::school_id), required("name", &S::name), optional("email", &S::email));
VEL_DESCRIBE_RECORD(velmaris::records::CreateClassPayload, "CreateClassPayload", required("name", &S::name),
                    optional("instructor", &S::instructor), optional("location", &S::location),
                    optional("color", &S::color), required("startsOn", &S::starts_on),
                    required("endsOn", &S::ends_on), required("weeklySlots", &S::weekly_slots),
                    required("reminderMinutesBefore", &S::reminder_minutes_before),
                    optional("folderId", &S::folder_id), optional("courseId", &S::course_id),
                    optional("instructorId", &S::instructor_id), optional("termId", &S::term_id),
                    optional("schoolId", &S::school_id));
// Plain fields use optional() and the three-state fields use tristate(). Switching a field between
// the two changes what null means for it.
VEL_DESCRIBE_RECORD(velmaris::records::UpdateClassPayload, "UpdateClassPayload", optional("name", &S::name),
                    tristate("instructor", &S::instructor), tristate("location", &S::location),
                    tristate("color", &S::color), optional("startsOn", &S::starts_on),
                    optional("endsOn", &S::ends_on), optional("weeklySlots", &S::weekly_slots),
                    optional("reminderMinutesBefore", &S::reminder_minutes_before),
                    tristate("courseId", &S::course_id), tristate("instructorId", &S::instructor_id),
                    tristate("termId", &S::term_id), tristate("schoolId", &S::school_id));
VEL_DESCRIBE_RECORD(velmaris::records::RescheduleOccurrencePayload, "RescheduleOccurrencePayload",
                    required("classId", &S::class_id), required("originalDate", &S::original_date),
                    required("slotIndex", &S::slot_index), required("newDate", &S::new_date),
                    required("newStart", &S::new_start), required("newEnd", &S::new_end),
                    optional("newLocation", &S::new_location), optional("reason", &S::reason));
