// One instance of every shared record, written and compared byte for byte
// with the text the page, the services or the stored files receive: member
// order, number forms, null versus a left-out key, and the value-tree records
// whose keys come out sorted.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/record.hpp"
#include "records/briefing_records.hpp"
#include "records/cloud_pull_records.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"
#include "records/event_payloads.hpp"
#include "records/issue_feed_records.hpp"
#include "records/lecture_records.hpp"
#include "records/notification_records.hpp"
#include "records/provider_records.hpp"
#include "telemetry/consent.hpp"

namespace velmaris::records {
namespace {

using core::Json;
using core::record::Tristate;
using core::record::to_text;

// One golden row holds a name, a deferred writer and the exact text that writer must produce.
struct GoldenCase {
    // Used as the test's display name through PrintTo and the name lambdas.
    const char* name;
    // The writer runs only when the test body runs, not when the table is built, so each row
    // writes its value at test time.
    std::function<std::string()> write;
    // The expected bytes. Compact text has no spaces, so a single added space or a reordered key
    // fails the row.
    const char* golden;
};

// Wraps a record so its row writes it with to_text, the compact form that keeps members in
// declared order.
template <class T>
std::function<std::string()> compact(T value) {
    // The value is captured by copy into the lambda, so the row keeps its own record after the
    // helper returns and every run writes the same thing.
    return [value] { return to_text(value); };
}

// Wraps a record so it is first turned into a value tree and then written compact; in this form
// the keys come out sorted.
template <class T>
std::function<std::string()> value_tree(T value) {
    // For example, ActionItemsExtractedPayload writes count, items, meetingId, and inside an item
    // priority comes before text because sorting puts p before t. ActionItemExtracted written
    // compact keeps text before priority. NotificationStats and the saved segment file tree
    // likewise come out alphabetical, not in member order.
    return [value] { return core::to_compact_text(core::record::to_value_tree(value)); };
}

// gtest calls this to print a parameter, so a failing row shows its name rather than the raw bytes
// of the struct.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

// The rows fix further forms. A tagged analysis writes its "type" first and then its fields in
// camelCase, such as doNow, while the raw response uses do_now. CachedPrompts writes de before en
// although en was given first. An idle DictationState leaves out error_kind and raw_fallback. An
// empty optional record at the top level writes the bare text null.
class GoldenJson : public ::testing::TestWithParam<GoldenCase> {};

// Runs the writer and compares the whole text at once. The number forms the rows fix: a double is
// written with a fraction, so 20 becomes 20.0 and 0.0 stays 0.0. Floats such as 0.3f and 0.9f come
// out as 0.3 and 0.9, not as longer widened digits. A NaN double is written as null. Negative
// integers such as -1714550400000 stay whole.
TEST_P(GoldenJson, WritesTheExactBytes) { EXPECT_EQ(GetParam().write(), GetParam().golden); }

// ---------------------------------------------------------------- values --

MeetingDetails meeting_with_names() {
    // The initializer follows member order: id, title, created_at, updated_at, transcripts, tags,
    // title_user_set, template_id, is_private, transcription_mode, speaker_names, so the lone true
    // is title_user_set. tags is a string holding list text and is written as an escaped string.
    // speaker_names is a tree whose keys come out B then A, as they were given, not sorted.
    MeetingDetails m{"m1", "Standup", "2024-05-01T09:00:00+00:00", "2024-05-01T09:30:00.123+00:00", {}, "[\"work\"]",
                     true, std::nullopt, false, "cloud", Json::parse(R"({"B":"Bo","A":"Al"})")};
    // A fully set segment: audio_start_time 0.0 keeps its fraction, and every optional key
    // appears.
    m.transcripts.push_back({"t1", "Hello", "09:00", 0.0, 1.5, 1.5, "SPEAKER_00", "Hello.", 3});
    // Empty optionals are left out entirely here, so this segment writes only id, text and
    // timestamp and no nulls. The meeting without names likewise drops speaker_names, while its
    // other empty fields still write null.
    m.transcripts.push_back({"t2", "Bare", "09:01", {}, {}, {}, {}, {}, {}});
    return m;
}

// A pulled meeting with only id, title, tags and speaker_names set; the rest keep the record's
// defaults.
PullMeeting pull_meeting() {
    // Default-built, so is_private writes true and title_user_set writes false in the golden text.
    PullMeeting m;
    m.id = "m";
    m.title = "T";
    // tags holds a parsed tree, so it is written as the real list ["a"], unlike MeetingDetails,
    // whose tags is a string of list text.
    m.tags = Json::parse(R"(["a"])");
    // The explicit null state writes "speaker_names":null, and the other unset optionals also
    // appear as null.
    m.speaker_names = Tristate<Json>::null();
    return m;
}

// A class patch built to show all three states in one text.
UpdateClassPayload class_patch() {
    UpdateClassPayload p;
    // name is a plain optional; once set, it writes its value as the first key.
    p.name = "Chem";
    // The null state writes "instructor":null.
    p.instructor = Tristate<std::string>::null();
    // A held value writes the text itself. Three-state fields left absent, such as school_id, are
    // left out of the output, while the unset startsOn, endsOn, weeklySlots and
    // reminderMinutesBefore still appear as null.
    p.location = Tristate<std::string>::of("Lab 2");
    return p;
}

// A lecture record written through value_tree, so its keys come out sorted and the lists that were
// never set still appear.
LectureSummaryJson lecture() {
    // Default-built, so every member not set below keeps its default; lists such as definitions
    // then write as [].
    LectureSummaryJson l;
    l.title = "Acids";
    l.topic = "pH";
    // Nested items are sorted too, so explanation is written before term.
    l.key_concepts = {{"pH", "log scale"}};
    // The unset due-date hint is written as null, not left out.
    l.homework_assignments = {{"Read ch. 3", std::nullopt}};
    // Written as citation, then optional, in sorted order.
    l.readings_assigned = {{"Atkins", true}};
    return l;
}

// Builds the settings with or without consent, and the flag also decides whether the consent keys
// are filled.
telemetry::TelemetrySettings telemetry_settings(bool consent) {
    telemetry::TelemetrySettings s;
    // enabled follows the consent flag directly.
    s.enabled = consent;
    // A fixed id text, so the expected bytes can match.
    s.installation_id = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    // Only with consent are the timestamp and version filled. Without consent the two keys are
    // left out of the text, not written as null.
    if (consent) {
        // Written unchanged as text, ending in Z.
        s.consent_timestamp = "2024-05-01T09:00:00Z";
        // With consent the two keys appear between include_debug_events and last_sync_sequence.
        s.consent_version = "1.5.19";
    }
    // The largest u64, 2 to the 64th power minus 1. The expected text holds all twenty digits, so
    // the value must be written as an exact integer and not through a double.
    s.last_sync_sequence = 18446744073709551615u;
    // Returned by value. The pretty row writes it through to_json with a two-space indent and
    // newlines and keeps the same key order as the compact rows.
    return s;
}

// --------------------------------------------------------------- 4.103 --

INSTANTIATE_TEST_SUITE_P(
    StatusRecords, GoldenJson,
    ::testing::Values(
        GoldenCase{"NotificationSettingsDefault", compact(NotificationSettings::defaults()),
                   R"({"recording_notifications":true,"time_based_reminders":true,"meeting_reminders":true,)"
                   R"("respect_do_not_disturb":true,"notification_sound":true,"system_permission_granted":false,)"
                   R"("consent_given":false,"manual_dnd_mode":false,"notification_preferences":{)"
                   R"("show_recording_started":false,"show_recording_stopped":false,"show_recording_paused":true,)"
                   R"("show_recording_resumed":true,"show_transcription_complete":true,"show_meeting_reminders":true,)"
                   R"("show_system_errors":true,"meeting_reminder_minutes":[15,5]},)"
                   R"("action_items_due_notifications":true,"action_items_reminder_time":"morning",)"
                   R"("action_items_snooze_minutes":30})"},
        GoldenCase{"AutoPauseSettings", compact(AutoPauseSettings{true, 5, 45, true}),
                   R"({"enabled":true,"timeout_minutes":5,"paused_timeout_minutes":45,"use_app_heuristic":true})"},
        GoldenCase{"PausedState", compact(PausedState{"m1", -1714550400000}),
                   R"({"meeting_id":"m1","paused_at":-1714550400000})"},
        GoldenCase{"DictationStatusWithoutPosition", compact(DictationStatus{true, false, {}, std::nullopt, true}),
                   R"({"enabled":true,"available":false,"settings":{"hotkey":"F9","mode":"toggle","language":"en",)"
                   R"("mic_device":null,"screen_context_enabled":false,)"
                   R"("screen_context_exclusions":["1Password","Keychain Access"]},"widget_position":null,)"
                   R"("onboarding_completed":true})"},
        GoldenCase{"TelemetryStatusEmptyQueue",
                   compact(TelemetryStatus{false, "id", true, QueueStats{0, 0, 0, 0, std::nullopt}}),
                   R"({"enabled":false,"installation_id":"id","include_debug_events":true,)"
                   R"("queue_stats":{"total":0,"synced":0,"unsynced":0,"errors":0,"oldest_event":null}})"},
        GoldenCase{"CachedPrompts",
                   compact(CachedPrompts{2, "v7", "2024-05-01", "2024-04-30", {{"summary", {{"en", "Sum"}, {"de", "Zus"}}}}}),
                   R"({"cacheVersion":2,"latestVersion":"v7","fetchedAt":"2024-05-01","latestUpdatedAt":"2024-04-30",)"
                   R"("prompts":{"summary":{"de":"Zus","en":"Sum"}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.104 --

INSTANTIATE_TEST_SUITE_P(
    BriefingRecords, GoldenJson,
    ::testing::Values(
        GoldenCase{"RawGamePlanResponse",
                   compact(RawGamePlanResponse{"Hi", {{"a", "s", "r"}}, {}, {}, {}}),
                   R"({"greeting":"Hi","do_now":[{"id":"a","summary":"s","reason":"r"}],"schedule":[],)"
                   R"("delegate":[],"defer":[]})"},
        GoldenCase{"RawThemesResponse", compact(RawThemesResponse{"Hi", {{"T", "N", {{"a", "s"}}}}}),
                   R"({"greeting":"Hi","clusters":[{"theme":"T","narrative":"N","items":[{"id":"a","summary":"s"}]}]})"},
        GoldenCase{"GamePlanAnalysisTagged",
                   compact(BriefingAnalysis{GamePlanAnalysis{{{"a", "", "now"}}, {}, {}, {}}}),
                   R"({"type":"game_plan","doNow":[{"id":"a","summary":"","reason":"now"}],"schedule":[],)"
                   R"("delegate":[],"defer":[]})"},
        GoldenCase{"ThemesAnalysisTagged", compact(BriefingAnalysis{ThemesAnalysis{{{"T", "N", {{"a", "s"}}}}}}),
                   R"({"type":"themes","clusters":[{"theme":"T","narrative":"N","items":[{"id":"a","summary":"s"}]}]})"},
        GoldenCase{"ActionItemExtracted", compact(ActionItemExtracted{"Send notes", "high"}),
                   R"({"text":"Send notes","priority":"high"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.106 --

INSTANTIATE_TEST_SUITE_P(
    TelemetrySettingsRecord, GoldenJson,
    ::testing::Values(
        GoldenCase{"WithoutConsentLeavesTheKeysOut", compact(telemetry_settings(false)),
                   R"({"enabled":false,"installation_id":"1b4e28ba-2fa1-41d2-883f-0016d3cca427",)"
                   R"("include_debug_events":false,"last_sync_sequence":18446744073709551615})"},
        GoldenCase{"WithConsent", compact(telemetry_settings(true)),
                   R"({"enabled":true,"installation_id":"1b4e28ba-2fa1-41d2-883f-0016d3cca427",)"
                   R"("include_debug_events":false,"consent_timestamp":"2024-05-01T09:00:00Z",)"
                   R"("consent_version":"1.5.19","last_sync_sequence":18446744073709551615})"},
        GoldenCase{"PrettyFile",
                   [] { return core::to_pretty_text(core::record::to_json(telemetry_settings(false))); },
                   "{\n  \"enabled\": false,\n  \"installation_id\": \"1b4e28ba-2fa1-41d2-883f-0016d3cca427\",\n"
                   "  \"include_debug_events\": false,\n  \"last_sync_sequence\": 18446744073709551615\n}"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.107 --

INSTANTIATE_TEST_SUITE_P(
    CommandArgs, GoldenJson,
    ::testing::Values(
        GoldenCase{"CloudStreamingConfig", compact(CloudStreamingConfig{"wss://h/s", "k", "j", "m", "en", 48000}),
                   R"({"url":"wss://h/s","api_key":"k","jwt":"j","meeting_id":"m","language":"en",)"
                   R"("source_sample_rate":48000})"},
        GoldenCase{"CleaningConfig", compact(CleaningConfig{true, "gpt", -1, 30, {"Velmaris"}, ""}),
                   R"({"enabled":true,"model_name":"gpt","batch_size":-1,"batch_timeout_seconds":30,)"
                   R"("dictionary":["Velmaris"],"context_prompt":""})"},
        GoldenCase{"BatchCleanRequest", compact(BatchCleanRequest{{{0, "uh hi"}}, {}, "before", {}, {}, "de"}),
                   R"({"segments":[{"index":0,"text":"uh hi"}],"dictionary":null,"prior_context":"before",)"
                   R"("model_name":null,"system_prompt":null,"language":"de"})"},
        GoldenCase{"AskVelmRequest", compact(AskVelmRequest{"m", "Why?", {{"user", "Hi"}}, "", {}, "answer"}),
                   R"({"meetingId":"m","message":"Why?","conversationHistory":[{"role":"user","content":"Hi"}],)"
                   R"("currentNotesMarkdown":"","forcedIntent":null,"lastAssistantResponseType":"answer"})"},
        GoldenCase{"DictationSettings",
                   compact(DictationSettings{"F8", ActivationMode::PushToTalk, "de", "USB Mic", true, {}}),
                   R"({"hotkey":"F8","mode":"push_to_talk","language":"de","mic_device":"USB Mic",)"
                   R"("screen_context_enabled":true,"screen_context_exclusions":[]})"},
        GoldenCase{"WidgetPosition", compact(WidgetPosition{10.5, 20}), R"({"x":10.5,"y":20.0})"},
        GoldenCase{"AuthConfig", compact(AuthConfig{"https://api", "k", "j"}),
                   R"({"backend_url":"https://api","api_key":"k","jwt":"j"})"},
        GoldenCase{"TemplateSectionLeavesAbsentFormatsOut",
                   compact(TemplateSection{"s1", "Decisions", "List them", "list", std::nullopt, "| a |"}),
                   R"({"id":"s1","title":"Decisions","instruction":"List them","format":"list",)"
                   R"("exampleItemFormat":"| a |"})"},
        GoldenCase{"CreateSchoolPayload", compact(CreateSchoolPayload{"MIT", "Cambridge", {}, "US", {}, {}}),
                   R"({"name":"MIT","city":"Cambridge","region":null,"country":"US","website":null,)"
                   R"("createdByUserId":null})"},
        GoldenCase{"CreateTermPayload", compact(CreateTermPayload{"s", "Fall 2025", "semester", {}, "2025-09-01", {}}),
                   R"({"schoolId":"s","label":"Fall 2025","kind":"semester","academicYear":null,)"
                   R"("startsOn":"2025-09-01","endsOn":null})"},
        GoldenCase{"CreateCoursePayload", compact(CreateCoursePayload{"s", "CHEM 101", {}, {}}),
                   R"({"schoolId":"s","code":"CHEM 101","title":null,"department":null})"},
        GoldenCase{"CreateInstructorPayload", compact(CreateInstructorPayload{"s", "Dr. Who", {}}),
                   R"({"schoolId":"s","name":"Dr. Who","email":null})"},
        GoldenCase{"CreateClassPayload",
                   compact(CreateClassPayload{"Chem", {}, "Lab", {}, "2025-09-01", "2025-12-20",
                                              R"([{"weekday":1,"start":"09:00","end":"10:00"}])", 10, {}, {}, {},
                                              {}, {}}),
                   R"({"name":"Chem","instructor":null,"location":"Lab","color":null,"startsOn":"2025-09-01",)"
                   R"("endsOn":"2025-12-20","weeklySlots":"[{\"weekday\":1,\"start\":\"09:00\",\"end\":\"10:00\"}]",)"
                   R"("reminderMinutesBefore":10,"folderId":null,"courseId":null,"instructorId":null,"termId":null,)"
                   R"("schoolId":null})"},
        GoldenCase{"UpdateClassPayloadKeepsItsThreeStates", compact(class_patch()),
                   R"({"name":"Chem","instructor":null,"location":"Lab 2","startsOn":null,"endsOn":null,)"
                   R"("weeklySlots":null,"reminderMinutesBefore":null})"},
        GoldenCase{"RescheduleOccurrencePayload",
                   compact(RescheduleOccurrencePayload{"c", "2025-09-01", 0, "2025-09-02", "10:00", "11:00", {}, "Ill"}),
                   R"({"classId":"c","originalDate":"2025-09-01","slotIndex":0,"newDate":"2025-09-02",)"
                   R"("newStart":"10:00","newEnd":"11:00","newLocation":null,"reason":"Ill"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.108 --

INSTANTIATE_TEST_SUITE_P(
    CloudPullRecords, GoldenJson,
    ::testing::Values(
        GoldenCase{"EmptyCloudBatch", compact(CloudSyncPullData{}),
                   R"({"meetings":[],"transcripts":[],"summaries":[],"user_notes":[],"folders":[],"templates":[],)"
                   R"("summary_revisions":[],"server_time":null,"has_more":false})"},
        GoldenCase{"PullMeetingWithNullNames", compact(pull_meeting()),
                   R"({"id":"m","title":"T","folder_id":null,"tags":["a"],"is_private":true,"template_id":null,)"
                   R"("title_user_set":false,"auto_summary_state":null,"status":null,"speaker_names":null,)"
                   R"("created_at":null,"updated_at":null})"},
        GoldenCase{"PullTranscript",
                   compact(PullTranscript{"t", "m", "Hi", "09:00", {}, {}, {}, 0.5, 2, {}, -3, "A", {}}),
                   R"({"id":"t","meeting_id":"m","transcript":"Hi","timestamp":"09:00","summary":null,)"
                   R"("action_items":null,"key_points":null,"audio_start_time":0.5,"audio_end_time":2.0,)"
                   R"("duration":null,"sequence_id":-3,"speaker_label":"A","updated_at":null})"},
        GoldenCase{"PullSummary",
                   compact(PullSummary{"m", "completed", Json::parse(R"({"markdown":"# A"})"), {}, {}, {}, 4, 1.25, 2}),
                   R"({"meeting_id":"m","status":"completed","result":{"markdown":"# A"},"error":null,)"
                   R"("start_time":null,"end_time":null,"chunk_count":4,"processing_time":1.25,"revision":2})"},
        GoldenCase{"PullUserNote", compact(PullUserNote{"n", "m", Json::parse("[]")}),
                   R"({"id":"n","meeting_id":"m","content_json":[]})"},
        GoldenCase{"PullFolder", compact(PullFolder{"f", "Work", "work", 2, "#fff", {}, {}, "2024-01-01T00:00:00Z"}),
                   R"({"id":"f","name":"Work","tag":"work","position":2,"color":"#fff","created_at":null,)"
                   R"("updated_at":null,"deleted_at":"2024-01-01T00:00:00Z"})"},
        GoldenCase{"PullTemplate", compact(PullTemplate{"t", "Std", "", {}, true, false, {}, {}}),
                   R"({"id":"t","name":"Std","description":"","content":null,"is_builtin":true,)"
                   R"("is_favorite":false,"created_at":null,"updated_at":null})"},
        GoldenCase{"EmptySchoolBatch", compact(SchoolSyncPullData{}),
                   R"({"schools":[],"terms":[],"courses":[],"instructors":[],"classes":[],"class_exceptions":[],)"
                   R"("class_alarm_log":[],"folders":[],"server_time":null,"has_more":false})"},
        GoldenCase{"PullSchool",
                   compact(PullSchool{"s", "MIT", "mit", {}, {}, "US", {}, {}, {}, "s0", {}, {}, {}}),
                   R"({"id":"s","name":"MIT","normalized_name":"mit","city":null,"region":null,"country":"US",)"
                   R"("website":null,"created_at":null,"updated_at":null,"merged_into_id":"s0","source":null,)"
                   R"("created_by_user_id":null,"verified_at":null})"},
        GoldenCase{"PullTerm", compact(PullTerm{"t", "s", "Fall", "semester", {}, {}, {}, {}, {}}),
                   R"({"id":"t","school_id":"s","label":"Fall","kind":"semester","academic_year":null,)"
                   R"("starts_on":null,"ends_on":null,"created_at":null,"updated_at":null})"},
        GoldenCase{"PullCourse", compact(PullCourse{"c", "s", "CHEM 101", {}, "CHEM101", {}, {}, {}, {}}),
                   R"({"id":"c","school_id":"s","code":"CHEM 101","title":null,"normalized_code":"CHEM101",)"
                   R"("normalized_title":null,"department":null,"created_at":null,"updated_at":null})"},
        GoldenCase{"PullInstructor", compact(PullInstructor{"i", "s", "Ann", "ann", {}, {}, {}}),
                   R"({"id":"i","school_id":"s","name":"Ann","normalized_name":"ann","email":null,)"
                   R"("created_at":null,"updated_at":null})"},
        GoldenCase{"PullClass",
                   compact(PullClass{"c", "f", "Chem", {}, {}, {}, "2025-09-01", "2025-12-20", "[]", 0, {}, {}, {},
                                     {}, {}, {}, {}}),
                   R"({"id":"c","folder_id":"f","name":"Chem","instructor":null,"location":null,"color":null,)"
                   R"("starts_on":"2025-09-01","ends_on":"2025-12-20","weekly_slots":"[]",)"
                   R"("reminder_minutes_before":0,"course_id":null,"instructor_id":null,"term_id":null,)"
                   R"("school_id":null,"created_at":null,"updated_at":null,"deleted_at":null})"},
        GoldenCase{"PullClassException",
                   compact(PullClassException{"e", "c", "2025-09-01", 1, "cancel", {}, {}, {}, {}, {}, {}, {}, {}}),
                   R"({"id":"e","class_id":"c","original_date":"2025-09-01","slot_index":1,"kind":"cancel",)"
                   R"("new_date":null,"new_start":null,"new_end":null,"new_location":null,"reason":null,)"
                   R"("created_at":null,"updated_at":null,"deleted_at":null})"},
        GoldenCase{"PullAlarmLog", compact(PullAlarmLog{"a", "c", "2025-09-01", "reminder", {}}),
                   R"({"id":"a","class_id":"c","occurrence_date":"2025-09-01","alarm_kind":"reminder",)"
                   R"("fired_at":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.109 --

INSTANTIATE_TEST_SUITE_P(
    CommandResults, GoldenJson,
    ::testing::Values(
        GoldenCase{"MeetingDetailsWithNames", compact(meeting_with_names()),
                   R"({"id":"m1","title":"Standup","created_at":"2024-05-01T09:00:00+00:00",)"
                   R"("updated_at":"2024-05-01T09:30:00.123+00:00","transcripts":[{"id":"t1","text":"Hello",)"
                   R"("timestamp":"09:00","audio_start_time":0.0,"audio_end_time":1.5,"duration":1.5,)"
                   R"("speaker_id":"SPEAKER_00","cleaned_text":"Hello.","sequence_id":3},)"
                   R"({"id":"t2","text":"Bare","timestamp":"09:01"}],"tags":"[\"work\"]","title_user_set":true,)"
                   R"("template_id":null,"is_private":false,"transcription_mode":"cloud",)"
                   R"("speaker_names":{"B":"Bo","A":"Al"}})"},
        GoldenCase{"MeetingDetailsWithoutNamesLeavesTheKeyOut",
                   compact(MeetingDetails{"m", "T", "c", "u", {}, {}, false, {}, true, {}, {}}),
                   R"({"id":"m","title":"T","created_at":"c","updated_at":"u","transcripts":[],"tags":null,)"
                   R"("title_user_set":false,"template_id":null,"is_private":true,"transcription_mode":null})"},
        GoldenCase{"HealthCheckResponse", compact(HealthCheckResponse{true, "1.0", {}}),
                   R"({"ok":true,"version":"1.0","error":null})"},
        GoldenCase{"Profile", compact(Profile{"p", {}, "a@b.c", "Acme", {}, "c", "u"}),
                   R"({"id":"p","name":null,"email":"a@b.c","company":"Acme","position":null,"created_at":"c",)"
                   R"("updated_at":"u"})"},
        GoldenCase{"SummaryStatusCarriesTheStoredValue",
                   compact(SummaryStatus{"completed", {}, "m", "s", {}, Json::parse(R"({"markdown":"x"})"), {}, 0,
                                         "done"}),
                   R"({"status":"completed","meetingName":null,"meeting_id":"m","start":"s","end":null,)"
                   R"("data":{"markdown":"x"},"error":null,"revision":0,"autoSummaryState":"done"})"},
        GoldenCase{"ProcessStarted", compact(ProcessStarted{"started", "p1"}),
                   R"({"message":"started","process_id":"p1"})"},
        GoldenCase{"UserNotes", compact(UserNotes{false, {}, {}}),
                   R"({"exists":false,"content_json":null,"updated_at":null})"},
        GoldenCase{"SaveUserNotesResult", compact(SaveUserNotesResult{"u"}), R"({"updated_at":"u"})"},
        GoldenCase{"CleanedSegment", compact(CleanedSegment{7, "Hi."}), R"({"index":7,"cleaned_text":"Hi."})"},
        GoldenCase{"AskVelmResponseWithoutChoices",
                   compact(AskVelmResponse{"A", "answer", "high", {}, false, {}, {}, {}}),
                   R"({"content":"A","responseType":"answer","confidence":"high","modifiedNotes":null,)"
                   R"("isFullRewrite":false,"clarifyOptions":null,"sourceChunks":[],"matchedRules":[]})"},
        GoldenCase{"AskVelmResponseWithChoices",
                   compact(AskVelmResponse{"A", "clarify", "low", "# N", true, std::vector<ClarifyOption>{{"L", "task"}},
                                           {{"c", 1, "t", 0.3f, {}}}, {"r"}}),
                   R"({"content":"A","responseType":"clarify","confidence":"low","modifiedNotes":"# N",)"
                   R"("isFullRewrite":true,"clarifyOptions":[{"label":"L","intent":"task"}],)"
                   R"("sourceChunks":[{"chunkId":"c","chunkIndex":1,"textContent":"t","similarityScore":0.3,)"
                   R"("metadata":null}],"matchedRules":["r"]})"},
        GoldenCase{"RagAnswer", compact(RagAnswer{"T", {}}), R"({"text":"T","sourceChunks":[]})"},
        GoldenCase{"ChunkResult", compact(ChunkResult{3, "m"}), R"({"chunksCreated":3,"meetingId":"m"})"},
        GoldenCase{"EmbedResult", compact(EmbedResult{2, 1, "m"}),
                   R"({"successCount":2,"failureCount":1,"meetingId":"m"})"},
        GoldenCase{"IndexStatus", compact(IndexStatus{true, true, false, 4}),
                   R"({"isIndexed":true,"hasChunks":true,"hasEmbeddings":false,"chunkCount":4})"},
        GoldenCase{"ReindexResult", compact(ReindexResult{3, 3, "m"}),
                   R"({"chunksCreated":3,"embeddingsCreated":3,"meetingId":"m"})"},
        GoldenCase{"TemplateDetails", compact(TemplateDetails{"std", "Standard", "d", {"Summary", "Actions"}}),
                   R"({"id":"std","name":"Standard","description":"d","sections":["Summary","Actions"]})"},
        GoldenCase{"TemplateListEntry", compact(TemplateListEntry{"t", "N", "D", true, false, "builtin", "c"}),
                   R"({"id":"t","name":"N","description":"D","isBuiltin":true,"isFavorite":false,)"
                   R"("source":"builtin","createdAt":"c"})"},
        GoldenCase{"DeleteClassResult", compact(DeleteClassResult{true, false}),
                   R"({"deleted":true,"folderDeleted":false})"},
        GoldenCase{"ImportedClassEntry", compact(ImportedClassEntry{"Chem", "", 6, "09:00", "10:15", "B2"}),
                   R"({"courseName":"Chem","instructor":"","weekday":6,"start":"09:00","end":"10:15",)"
                   R"("location":"B2"})"},
        GoldenCase{"SavedTranscriptSegmentAnswer",
                   compact(SavedTranscriptSegment{"s", "Hi", 1, 2.5, 1.5, "00:01", 0.9f, 4, {}}),
                   R"({"id":"s","text":"Hi","audio_start_time":1.0,"audio_end_time":2.5,"duration":1.5,)"
                   R"("display_time":"00:01","confidence":0.9,"sequence_id":4,"speaker_id":null})"},
        GoldenCase{"SavedTranscriptSegmentFileTree",
                   value_tree(SavedTranscriptSegment{"s", "Hi", 1, 2.5, 1.5, "00:01", 0.9f, 4, "A"}),
                   R"({"audio_end_time":2.5,"audio_start_time":1.0,"confidence":0.9,"display_time":"00:01",)"
                   R"("duration":1.5,"id":"s","sequence_id":4,"speaker_id":"A","text":"Hi"})"},
        GoldenCase{"AudioOutputInfo", compact(AudioOutputInfo{"Speakers", false, {}, "Output"}),
                   R"({"device_name":"Speakers","is_bluetooth":false,"sample_rate":null,"device_type":"Output"})"},
        GoldenCase{"LocalModelInfo", compact(LocalModelInfo{"m", "/p/m.gguf", "m.gguf", "org/tok", true}),
                   R"({"model_id":"m","path":"/p/m.gguf","filename":"m.gguf","hf_tokenizer_id":"org/tok",)"
                   R"("exists":true})"},
        GoldenCase{"NotificationStatsTree", value_tree(NotificationStats{true, false, true, false, true, false}),
                   R"({"consent_given":true,"manual_dnd_active":false,"meeting_reminders_enabled":true,)"
                   R"("recording_notifications_enabled":false,"system_dnd_active":true,)"
                   R"("system_permission_granted":false})"},
        GoldenCase{"SyncStats", compact(SyncStats{5, 1, 2}),
                   R"({"events_synced":5,"events_failed":1,"batches_sent":2})"},
        GoldenCase{"QueueStats", compact(QueueStats{3, 1, 2, 0, "2024-05-01T09:00:00.5Z"}),
                   R"({"total":3,"synced":1,"unsynced":2,"errors":0,"oldest_event":"2024-05-01T09:00:00.5Z"})"},
        GoldenCase{"UpdateInfo", compact(UpdateInfo{false, {}, "1.5.19"}),
                   R"({"available":false,"version":null,"current_version":"1.5.19"})"},
        GoldenCase{"DashboardStatsZerosAndNonFinite",
                   compact(DashboardStats{0, 0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 12.25}),
                   R"({"total_meetings":0,"meetings_this_week":0,"meetings_this_month":0,)"
                   R"("total_recording_hours":0.0,"recording_hours_this_week":null,"recording_hours_this_month":12.25})"},
        GoldenCase{"HomebrewDatabaseAbsent", [] { return to_text(std::optional<HomebrewDatabaseInfo>()); }, "null"},
        GoldenCase{"HomebrewDatabasePresent", compact(HomebrewDatabaseInfo{true, 4096}),
                   R"({"exists":true,"size":4096})"}),
    [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------- 4.110 --

INSTANTIATE_TEST_SUITE_P(
    EventPayloads, GoldenJson,
    ::testing::Values(
        GoldenCase{"ModelDownloadProgress",
                   compact(ModelDownloadProgress{"m", "llm", 100, 10, 10, "complete", {}}),
                   R"({"model_id":"m","kind":"llm","progress":100,"downloaded_bytes":10,"total_bytes":10,)"
                   R"("status":"complete","error":null})"},
        GoldenCase{"ActionItemsExtractedTree",
                   value_tree(ActionItemsExtractedPayload{1, {{"Send notes", "high"}}, "m"}),
                   R"({"count":1,"items":[{"priority":"high","text":"Send notes"}],"meetingId":"m"})"},
        GoldenCase{"DueItemCounts", compact(DueItemCounts{2, 0}), R"({"overdue":2,"due_today":0})"},
        GoldenCase{"SchoolSyncCountsOfAnEmptyBatch", compact(SchoolSyncCounts{}),
                   R"({"schools":0,"terms":0,"courses":0,"instructors":0,"classes":0,"class_exceptions":0,)"
                   R"("class_alarm_log":0,"folders":0})"},
        GoldenCase{"DictationStateIdle", compact(DictationState{DictationPhase::Idle, {}, {}, true}),
                   R"({"state":"idle","enabled":true})"},
        GoldenCase{"DictationStateWithError",
                   compact(DictationState{DictationPhase::Error, DictationErrorKind::SignedOut, false, false}),
                   R"({"state":"error","error_kind":"signed_out","raw_fallback":false,"enabled":false})"},
        GoldenCase{"DictationPartial", compact(DictationPartial{"hel", false}),
                   R"({"text":"hel","is_final_segment":false})"},
        GoldenCase{"DictationResultWithoutLatency", compact(DictationResult{"Hello.", true, false, {}}),
                   R"({"text":"Hello.","raw_fallback":true,"injected":false,"latency_ms":null})"},
        GoldenCase{"DictationResultWithLatency", compact(DictationResult{"Hi", false, true, LatencyMs{120, 0}}),
                   R"({"text":"Hi","raw_fallback":false,"injected":true,"latency_ms":{"stt":120,"cleanup":0}})"},
        GoldenCase{"DictationErrorEvent", compact(DictationErrorEvent{DictationErrorKind::MicPermission, {}}),
                   R"({"kind":"mic_permission","detail":null})"},
        GoldenCase{"DictationStartFrameWithoutTarget", compact(DictationStartFrame{"start", 16000, "en", {}, {}, {}, {}}),
                   R"({"type":"start","sample_rate":16000,"language":"en","app_bundle_id":null,"app_name":null,)"
                   R"("context_text":null,"context_kind":null})"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- 4.112 to 4.114 --

INSTANTIATE_TEST_SUITE_P(
    ServiceRecords, GoldenJson,
    ::testing::Values(
        GoldenCase{"OpenAIRequest",
                   compact(OpenAIRequest{"gpt-4o", {{"system", "Be brief"}, {"user", "Q"}}, 0.3f}),
                   R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief"},)"
                   R"({"role":"user","content":"Q"}],"temperature":0.3})"},
        GoldenCase{"AnthropicRequest", compact(AnthropicRequest{"claude", 4096, {{"user", "Q"}}, "Be brief"}),
                   R"({"model":"claude","max_tokens":4096,"messages":[{"role":"user","content":"Q"}],)"
                   R"("system":"Be brief"})"},
        GoldenCase{"OpenRouterResponse",
                   compact(OpenRouterResponse{{{"a/b", {}, 8192, TopProvider{{}}, Pricing{"0.1", {}}}}}),
                   R"({"data":[{"id":"a/b","name":null,"context_length":8192,"top_provider":{"context_length":null},)"
                   R"("pricing":{"prompt":"0.1","completion":null}}]})"},
        GoldenCase{"LectureSummaryTree", value_tree(lecture()),
                   R"({"definitions":[],"exam_topics_mentioned":[],"examples_given":[],)"
                   R"("homework_assignments":[{"description":"Read ch. 3","due_date_hint":null}],)"
                   R"("key_concepts":[{"explanation":"log scale","term":"pH"}],"questions_to_review":[],)"
                   R"("readings_assigned":[{"citation":"Atkins","optional":true}],"title":"Acids","topic":"pH"})"},
        GoldenCase{"GitHubRelease", compact(GitHubRelease{42, "v1.5.19", {}, {}, {}, "https://h/r"}),
                   R"({"id":42,"tag_name":"v1.5.19","name":null,"body":null,"published_at":null,)"
                   R"("html_url":"https://h/r"})"},
        GoldenCase{"GitHubMilestone", compact(GitHubMilestone{1, "M", {}, "open", 3, 0, "2025-01-01", "u"}),
                   R"({"id":1,"title":"M","description":null,"state":"open","open_issues":3,"closed_issues":0,)"
                   R"("due_on":"2025-01-01","html_url":"u"})"},
        GoldenCase{"GitHubIssue",
                   compact(GitHubIssue{9, 12, "Crash", "Steps", "closed", {{"known-issue", "d73a4a"}}, "c", "u"}),
                   R"({"id":9,"number":12,"title":"Crash","body":"Steps","state":"closed",)"
                   R"("labels":[{"name":"known-issue","color":"d73a4a"}],"created_at":"c","html_url":"u"})"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmaris::records
