// The batches the page pulls from the cloud and hands to cloud_sync_import
// and school_sync_import. Each row mirrors one local table (snake_case column
// names; a transcript's speaker is `speaker_label`); timestamps and dates are
// text exactly as the cloud sends them. A batch is read whole: one bad row
// fails it before anything is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"

namespace velmaris::records {

using core::record::Tristate;

// One meetings row. Only id and title must be present; tags and speaker_names stay as JSON values
// and are not checked here.
struct PullMeeting {
    std::string id;
    std::string title;
    std::optional<std::string> folder_id;
    std::optional<core::Json> tags;  // the meeting's folder tags, a JSON array
    // The default also holds for objects built in code, because the description passes the same
    // true.
    bool is_private = true;          // a row without the key is private
    std::optional<std::string> template_id;
    bool title_user_set = false;
    std::optional<std::string> auto_summary_state;
    std::optional<std::string> status;
    Tristate<core::Json> speaker_names;  // absent keeps the local names, null removes them
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// One transcript segment. Its text and timestamp are required strings; the timing values are
// doubles and sequence_id is 64-bit, each optional.
struct PullTranscript {
    std::string id;
    std::string meeting_id;
    std::string transcript;
    std::string timestamp;
    std::optional<std::string> summary;
    std::optional<std::string> action_items;
    std::optional<std::string> key_points;
    std::optional<double> audio_start_time;
    std::optional<double> audio_end_time;
    std::optional<double> duration;
    std::optional<std::int64_t> sequence_id;
    std::optional<std::string> speaker_label;
    std::optional<std::string> updated_at;
};

// A summary row has no id of its own and is keyed by meeting_id; result stays an unparsed JSON
// value.
struct PullSummary {
    std::string meeting_id;
    std::string status;
    std::optional<core::Json> result;
    std::optional<std::string> error;
    std::optional<std::string> start_time;
    std::optional<std::string> end_time;
    std::optional<std::int64_t> chunk_count;
    std::optional<double> processing_time;
    std::optional<std::int64_t> revision;
};

// content_json is carried as a JSON value, whatever its shape.
struct PullUserNote {
    std::string id;
    std::string meeting_id;
    std::optional<core::Json> content_json;
};

// Shared by both batch types, so folder rows read the same way in cloud_sync_import and
// school_sync_import.
struct PullFolder {
    std::string id;
    std::string name;
    std::string tag;
    // 0 when the key is missing, since the description declares it defaulted.
    std::int32_t position = 0;
    std::optional<std::string> color;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> deleted_at;
};

struct PullTemplate {
    std::string id;
    std::string name;
    std::string description;  // "" when absent; null refused
    std::optional<core::Json> content;
    // Both flags read as false when their keys are missing.
    bool is_builtin = false;
    bool is_favorite = false;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// `data` of cloud_sync_import.
struct CloudSyncPullData {
    // Every list of the batch is defaulted, so a batch that sends only some tables reads with the
    // others empty.
    std::vector<PullMeeting> meetings;
    std::vector<PullTranscript> transcripts;
    std::vector<PullSummary> summaries;
    std::vector<PullUserNote> user_notes;
    std::vector<PullFolder> folders;
    std::vector<PullTemplate> templates;
    std::vector<core::Json> summary_revisions;  // kept as they came
    std::optional<std::string> server_time;
    // Reads as false when the key is missing.
    bool has_more = false;
};

// Both name and normalized_name are required. The last four fields are declared defaulted rather
// than optional, while the location and website fields are optional.
struct PullSchool {
    std::string id;
    std::string name;
    std::string normalized_name;
    std::optional<std::string> city;
    std::optional<std::string> region;
    std::optional<std::string> country;
    std::optional<std::string> website;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> merged_into_id;
    std::optional<std::string> source;
    std::optional<std::string> created_by_user_id;
    std::optional<std::string> verified_at;
};

// label and kind are required text. The date fields are kept as the text the cloud sent, with no
// parsing.
struct PullTerm {
    std::string id;
    std::string school_id;
    std::string label;
    std::string kind;
    std::optional<std::string> academic_year;
    std::optional<std::string> starts_on;
    std::optional<std::string> ends_on;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// Only id and school_id are required; a course may come with neither code nor title.
struct PullCourse {
    std::string id;
    std::string school_id;
    std::optional<std::string> code;
    std::optional<std::string> title;
    std::optional<std::string> normalized_code;
    std::optional<std::string> normalized_title;
    std::optional<std::string> department;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// name and normalized_name are both required, like those of a school.
struct PullInstructor {
    std::string id;
    std::string school_id;
    std::string name;
    std::string normalized_name;
    std::optional<std::string> email;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
};

// folder_id, the two dates and weekly_slots must all be present. weekly_slots is held as a string
// rather than a parsed JSON value.
struct PullClass {
    std::string id;
    std::string folder_id;
    std::string name;
    std::optional<std::string> instructor;
    std::optional<std::string> location;
    std::optional<std::string> color;
    std::string starts_on;
    std::string ends_on;
    std::string weekly_slots;  // JSON text
    // The description makes this key required, so the 0 applies only to objects built in code,
    // never to a row read without the key.
    std::int32_t reminder_minutes_before = 0;
    std::optional<std::string> course_id;
    std::optional<std::string> instructor_id;
    std::optional<std::string> term_id;
    std::optional<std::string> school_id;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> deleted_at;
};

// original_date, slot_index and kind are required; all the new_* fields and reason may be absent.
struct PullClassException {
    std::string id;
    std::string class_id;
    std::string original_date;
    std::int32_t slot_index = 0;
    std::string kind;  // "cancel" or "reschedule"
    std::optional<std::string> new_date;
    std::optional<std::string> new_start;
    std::optional<std::string> new_end;
    std::optional<std::string> new_location;
    std::optional<std::string> reason;
    std::optional<std::string> created_at;
    std::optional<std::string> updated_at;
    std::optional<std::string> deleted_at;
};

// fired_at is the only optional field; the other four keys must be present.
struct PullAlarmLog {
    std::string id;
    std::string class_id;
    std::string occurrence_date;
    std::string alarm_kind;  // "reminder" or "start"
    std::optional<std::string> fired_at;
};

// `data` of school_sync_import.
struct SchoolSyncPullData {
    // Like the cloud batch, every list is defaulted to empty; folders reuse PullFolder.
    std::vector<PullSchool> schools;
    std::vector<PullTerm> terms;
    std::vector<PullCourse> courses;
    std::vector<PullInstructor> instructors;
    std::vector<PullClass> classes;
    std::vector<PullClassException> class_exceptions;
    std::vector<PullAlarmLog> class_alarm_log;
    std::vector<PullFolder> folders;
    std::optional<std::string> server_time;
    bool has_more = false;
};

}  // namespace velmaris::records

// Keys match the field names. speaker_names is a tristate, which keeps apart a missing key, null
// and a value.
VEL_DESCRIBE_RECORD(velmaris::records::PullMeeting, "PullMeeting", required("id", &S::id),
                    required("title", &S::title), optional("folder_id", &S::folder_id), optional("tags", &S::tags),
                    defaulted("is_private", &S::is_private, true), optional("template_id", &S::template_id),
                    defaulted("title_user_set", &S::title_user_set),
                    optional("auto_summary_state", &S::auto_summary_state), optional("status", &S::status),
                    tristate("speaker_names", &S::speaker_names), optional("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at));
// speaker_label and updated_at are declared defaulted, while the other optional fields use
// optional.
VEL_DESCRIBE_RECORD(velmaris::records::PullTranscript, "PullTranscript", required("id", &S::id),
                    required("meeting_id", &S::meeting_id), required("transcript", &S::transcript),
                    required("timestamp", &S::timestamp), optional("summary", &S::summary),
                    optional("action_items", &S::action_items), optional("key_points", &S::key_points),
                    optional("audio_start_time", &S::audio_start_time),
                    optional("audio_end_time", &S::audio_end_time), optional("duration", &S::duration),
                    optional("sequence_id", &S::sequence_id), defaulted("speaker_label", &S::speaker_label),
                    defaulted("updated_at", &S::updated_at));
// meeting_id and status are the only required keys of a summary row.
VEL_DESCRIBE_RECORD(velmaris::records::PullSummary, "PullSummary", required("meeting_id", &S::meeting_id),
                    required("status", &S::status), optional("result", &S::result), optional("error", &S::error),
                    optional("start_time", &S::start_time), optional("end_time", &S::end_time),
                    optional("chunk_count", &S::chunk_count), optional("processing_time", &S::processing_time),
                    optional("revision", &S::revision));
VEL_DESCRIBE_RECORD(velmaris::records::PullUserNote, "PullUserNote", required("id", &S::id),
                    required("meeting_id", &S::meeting_id), optional("content_json", &S::content_json));
// deleted_at is defaulted, while the other two timestamps are optional.
VEL_DESCRIBE_RECORD(velmaris::records::PullFolder, "PullFolder", required("id", &S::id), required("name", &S::name),
                    required("tag", &S::tag), defaulted("position", &S::position), optional("color", &S::color),
                    optional("created_at", &S::created_at), optional("updated_at", &S::updated_at),
                    defaulted("deleted_at", &S::deleted_at));
// description is defaulted to an empty string and content stays optional JSON.
VEL_DESCRIBE_RECORD(velmaris::records::PullTemplate, "PullTemplate", required("id", &S::id),
                    required("name", &S::name), defaulted("description", &S::description),
                    optional("content", &S::content), defaulted("is_builtin", &S::is_builtin),
                    defaulted("is_favorite", &S::is_favorite), optional("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at));
// server_time is the only field not defaulted; it may be missing.
VEL_DESCRIBE_RECORD(velmaris::records::CloudSyncPullData, "CloudSyncPullData", defaulted("meetings", &S::meetings),
                    defaulted("transcripts", &S::transcripts), defaulted("summaries", &S::summaries),
                    defaulted("user_notes", &S::user_notes), defaulted("folders", &S::folders),
                    defaulted("templates", &S::templates), defaulted("summary_revisions", &S::summary_revisions),
                    optional("server_time", &S::server_time), defaulted("has_more", &S::has_more));
// merged_into_id, source, created_by_user_id and verified_at use defaulted; the other optional
// fields use optional.
VEL_DESCRIBE_RECORD(velmaris::records::PullSchool, "PullSchool", required("id", &S::id), required("name", &S::name),
                    required("normalized_name", &S::normalized_name), optional("city", &S::city),
                    optional("region", &S::region), optional("country", &S::country),
                    optional("website", &S::website), optional("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at), defaulted("merged_into_id", &S::merged_into_id),
                    defaulted("source", &S::source), defaulted("created_by_user_id", &S::created_by_user_id),
                    defaulted("verified_at", &S::verified_at));
VEL_DESCRIBE_RECORD(velmaris::records::PullTerm, "PullTerm", required("id", &S::id),
                    required("school_id", &S::school_id), required("label", &S::label), required("kind", &S::kind),
                    optional("academic_year", &S::academic_year), optional("starts_on", &S::starts_on),
                    optional("ends_on", &S::ends_on), optional("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at));
VEL_DESCRIBE_RECORD(velmaris::records::PullCourse, "PullCourse", required("id", &S::id),
                    required("school_id", &S::school_id), optional("code", &S::code), optional("title", &S::title),
                    optional("normalized_code", &S::normalized_code),
                    optional("normalized_title", &S::normalized_title), optional("department", &S::department),
                    optional("created_at", &S::created_at), optional("updated_at", &S::updated_at));
VEL_DESCRIBE_RECORD(velmaris::records::PullInstructor, "PullInstructor", required("id", &S::id),
                    required("school_id", &S::school_id), required("name", &S::name),
                    required("normalized_name", &S::normalized_name), optional("email", &S::email),
                    optional("created_at", &S::created_at), optional("updated_at", &S::updated_at));
// Of the id links, only school_id is defaulted; course_id, instructor_id and term_id are optional.
VEL_DESCRIBE_RECORD(velmaris::records::PullClass, "PullClass", required("id", &S::id),
                    required("folder_id", &S::folder_id), required("name", &S::name),
                    optional("instructor", &S::instructor), optional("location", &S::location),
                    optional("color", &S::color), required("starts_on", &S::starts_on),
                    required("ends_on", &S::ends_on), required("weekly_slots", &S::weekly_slots),
                    required("reminder_minutes_before", &S::reminder_minutes_before),
                    optional("course_id", &S::course_id), optional("instructor_id", &S::instructor_id),
                    optional("term_id", &S::term_id), defaulted("school_id", &S::school_id),
                    optional("created_at", &S::created_at), optional("updated_at", &S::updated_at),
                    optional("deleted_at", &S::deleted_at));
// slot_index is required even though the struct gives it a member default.
VEL_DESCRIBE_RECORD(velmaris::records::PullClassException, "PullClassException", required("id", &S::id),
                    required("class_id", &S::class_id), required("original_date", &S::original_date),
                    required("slot_index", &S::slot_index), required("kind", &S::kind),
                    optional("new_date", &S::new_date), optional("new_start", &S::new_start),
                    optional("new_end", &S::new_end), optional("new_location", &S::new_location),
                    optional("reason", &S::reason), optional("created_at", &S::created_at),
                    optional("updated_at", &S::updated_at), defaulted("deleted_at", &S::deleted_at));
// The four identifying keys are required; fired_at may be missing.
VEL_DESCRIBE_RECORD(velmaris::records::PullAlarmLog, "PullAlarmLog", required("id", &S::id),
                    required("class_id", &S::class_id), required("occurrence_date", &S::occurrence_date),
                    required("alarm_kind", &S::alarm_kind), optional("fired_at", &S::fired_at));
// The lists are defaulted here too, so an empty object reads as an empty batch with has_more
// false.
VEL_DESCRIBE_RECORD(velmaris::records::SchoolSyncPullData, "SchoolSyncPullData", defaulted("schools", &S::schools),
                    defaulted("terms", &S::terms), defaulted("courses", &S::courses),
                    defaulted("instructors", &S::instructors), defaulted("classes", &S::classes),
                    defaulted("class_exceptions", &S::class_exceptions),
                    defaulted("class_alarm_log", &S::class_alarm_log), defaulted("folders", &S::folders),
                    optional("server_time", &S::server_time), defaulted("has_more", &S::has_more));
