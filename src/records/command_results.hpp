// Answers of the page's commands. Each is written as one compact JSON object,
// keys in declared order, an absent optional as null unless its field is
// marked "omitted"; `NotificationStats` is answered as a value tree (keys in
// ascending order: core::record::to_value_tree).
//
// Timestamps are text here, already in the form the page receives
// (MeetingDetails: RFC 3339 with "+00:00"; QueueStats: RFC 3339 ending "Z").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "records/command_args.hpp"

namespace velmaris::records {

// One transcript row of a meeting; absent values leave their keys out.
struct MeetingTranscript {
    // id, text and timestamp are always written. The six optional fields use optional_omitted, so
    // a nullopt drops the key instead of writing null.
    std::string id;
    std::string text;
    std::string timestamp;
    std::optional<double> audio_start_time;
    std::optional<double> audio_end_time;
    std::optional<double> duration;
    std::optional<std::string> speaker_id;
    std::optional<std::string> cleaned_text;
    // This sequence number is signed 64-bit, while SavedTranscriptSegment uses unsigned 64-bit for
    // its own.
    std::optional<std::int64_t> sequence_id;
};

// Answer of api_get_meeting.
struct MeetingDetails {
    // The keys are snake_case. Absence takes two forms in this one object: tags, template_id and
    // transcription_mode are written as null, while speaker_names and folder_path are left out.
    std::string id;
    std::string title;
    std::string created_at;
    std::string updated_at;
    std::vector<MeetingTranscript> transcripts;
    std::optional<std::string> tags;  // the stored JSON text of the folder tags
    // The flag is required, so it is always written, as false when unset.
    bool title_user_set = false;
    std::optional<std::string> template_id;
    bool is_private = false;
    std::optional<std::string> transcription_mode;
    // Being core::Json, the names go out as a nested object, not as text holding one.
    std::optional<core::Json> speaker_names;  // an object; the key is left out when absent
    std::optional<std::string> folder_path;   // the recording's folder; left out when none
};

struct HealthCheckResponse {
    // version and error use optional(), so an empty one is written as null rather than left out.
    bool ok = false;
    std::optional<std::string> version;
    std::optional<std::string> error;
};

// Read from the companion service's reply and written back unchanged.
struct Profile {
    // id, email, created_at and updated_at are required, so a reply lacking any of them fails the
    // read. name, company and position may be null.
    std::string id;
    std::optional<std::string> name;
    std::string email;
    std::optional<std::string> company;
    std::optional<std::string> position;
    std::string created_at;
    std::string updated_at;
};

struct SummaryStatus {
    // The key styles are mixed: meetingName and autoSummaryState are camelCase, while meeting_id
    // is snake_case. The page reads the keys exactly as written here.
    std::string status;
    std::optional<std::string> meeting_name;
    std::string meeting_id;
    std::optional<std::string> start;
    std::optional<std::string> end;
    std::optional<core::Json> data;  // the stored result itself, not text holding it
    std::optional<std::string> error;
    // The revision is required and signed 64-bit, so it is written even when it is 0.
    std::int64_t revision = 0;
    std::optional<std::string> auto_summary_state;
};

struct ProcessStarted {
    // Both fields are required and are written under snake_case keys.
    std::string message;
    std::string process_id;
};

struct UserNotes {
    // content_json and updated_at are written as null when empty. content_json is written as
    // nested JSON, not as text.
    bool exists = false;
    std::optional<core::Json> content_json;
    std::optional<std::string> updated_at;
};

struct SaveUserNotesResult {
    // The single key is updated_at.
    std::string updated_at;
};

struct CleanedSegment {
    // The index is unsigned 64-bit, the same as BatchSegment's index in the arguments header.
    std::uint64_t index = 0;
    std::string cleaned_text;
};

struct ClarifyOption {
    // Both fields are required. The description places no constraint on the intent text.
    std::string label;
    std::string intent;
};

struct SourceChunk {
    // The keys are camelCase (chunkId, chunkIndex, textContent, similarityScore). The score is a
    // 32-bit float, and metadata is text that is written as null when absent.
    std::string chunk_id;
    std::int64_t chunk_index = 0;
    std::string text_content;
    float similarity_score = 0;
    std::optional<std::string> metadata;
};

struct AskVelmResponse {
    // responseType, confidence and isFullRewrite are required. modifiedNotes is written as null
    // when there are no modified notes.
    std::string content;
    std::string response_type;
    std::string confidence;
    std::optional<std::string> modified_notes;
    bool is_full_rewrite = false;
    // Being an optional vector, this field lets null and `[]` reach the page as different values.
    std::optional<std::vector<ClarifyOption>> clarify_options;
    // Both lists are required, so an empty one is written as `[]`, never as null.
    std::vector<SourceChunk> source_chunks;
    std::vector<std::string> matched_rules;
};

struct RagAnswer {
    // The answer text and its chunks are both required, so an empty chunk list is written as `[]`.
    std::string text;
    std::vector<SourceChunk> source_chunks;
};

struct ChunkResult {
    // The count is unsigned 64-bit and written under chunksCreated, and the id is written under
    // meetingId.
    std::uint64_t chunks_created = 0;
    std::string meeting_id;
};

struct EmbedResult {
    // The two counts are written under successCount and failureCount. The description does not
    // relate them to each other.
    std::uint64_t success_count = 0;
    std::uint64_t failure_count = 0;
    std::string meeting_id;
};

struct IndexStatus {
    // All four keys are camelCase and required. The description places no rule tying the flags to
    // the chunk count.
    bool is_indexed = false;
    bool has_chunks = false;
    bool has_embeddings = false;
    std::uint64_t chunk_count = 0;
};

struct ReindexResult {
    // The keys are chunksCreated, embeddingsCreated and meetingId, all required.
    std::uint64_t chunks_created = 0;
    std::uint64_t embeddings_created = 0;
    std::string meeting_id;
};

struct TemplateDetails {
    // All four keys are required. An empty section list is written as `[]`.
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> sections;  // the section titles, in template order
};

struct TemplateListEntry {
    // isBuiltin and isFavorite are always written as booleans. source and createdAt are plain
    // text.
    std::string id;
    std::string name;
    std::string description;
    bool is_builtin = false;
    bool is_favorite = false;
    std::string source;
    std::string created_at;
};

struct DeleteClassResult {
    // The second flag is written under folderDeleted.
    bool deleted = false;
    bool folder_deleted = false;
};

struct ImportedClassEntry {
    // All six fields are required and none is optional, so each imported entry writes every key.
    std::string course_name;
    std::string instructor;
    std::uint8_t weekday = 0;  // 0 = Sunday … 6 = Saturday
    std::string start;         // "HH:MM"
    std::string end;
    std::string location;
};

// One segment of the running recording's transcript. Answered in declared
// order; `transcripts.json` holds it as a value tree (keys ascending).
struct SavedTranscriptSegment {
    // Only speaker_id is optional, and it uses optional(), so an absent speaker is written as
    // null. In MeetingTranscript the key would be left out instead.
    std::string id;
    std::string text;
    // Times are doubles, confidence is a 32-bit float, and the sequence number is unsigned 64-bit.
    double audio_start_time = 0;
    double audio_end_time = 0;
    double duration = 0;
    std::string display_time;
    float confidence = 0;
    std::uint64_t sequence_id = 0;
    std::optional<std::string> speaker_id;
};

struct AudioOutputInfo {
    // sample_rate is the only optional field and is written as null when unknown.
    std::string device_name;
    bool is_bluetooth = false;
    std::optional<std::uint32_t> sample_rate;
    std::string device_type;
};

struct LocalModelInfo {
    // All five keys are required and snake_case, with exists written as a boolean.
    std::string model_id;
    std::string path;
    std::string filename;
    std::string hf_tokenizer_id;
    bool exists = false;
};

// Answered as a value tree.
struct NotificationStats {
    // The declared order is already ascending by key, so the declared order and the value tree's
    // ascending order write the keys the same way.
    bool consent_given = false;
    bool manual_dnd_active = false;
    bool meeting_reminders_enabled = false;
    bool recording_notifications_enabled = false;
    bool system_dnd_active = false;
    bool system_permission_granted = false;
};

struct SyncStats {
    // The three counts are unsigned 64-bit and written under snake_case keys.
    std::uint64_t events_synced = 0;
    std::uint64_t events_failed = 0;
    std::uint64_t batches_sent = 0;
};

struct QueueStats {
    // The four counts are independent fields. The description does not check that they add up to
    // one another.
    std::uint64_t total = 0;
    std::uint64_t synced = 0;
    std::uint64_t unsynced = 0;
    std::uint64_t errors = 0;
    std::optional<std::string> oldest_event;  // null when the queue is empty
};

struct UpdateInfo {
    // version is written as null when absent. current_version is required.
    bool available = false;
    std::optional<std::string> version;
    std::string current_version;
};

struct DashboardStats {
    // The meeting counts are signed 32-bit and the hours are doubles, all written under snake_case
    // keys.
    std::int32_t total_meetings = 0;
    std::int32_t meetings_this_week = 0;
    std::int32_t meetings_this_month = 0;
    double total_recording_hours = 0;
    double recording_hours_this_week = 0;
    double recording_hours_this_month = 0;
};

// check_homebrew_database answers this, or a bare null (an empty optional).
struct HomebrewDatabaseInfo {
    // Both keys are required. The size is unsigned 64-bit.
    bool exists = false;
    std::uint64_t size = 0;
};

}  // namespace velmaris::records

// The fields with optional_omitted leave their keys out when empty, and every other field is
// written in declared order.
VEL_DESCRIBE_RECORD(velmaris::records::MeetingTranscript, "MeetingTranscript", required("id", &S::id),
                    required("text", &S::text), required("timestamp", &S::timestamp),
                    optional_omitted("audio_start_time", &S::audio_start_time),
                    optional_omitted("audio_end_time", &S::audio_end_time),
                    optional_omitted("duration", &S::duration), optional_omitted("speaker_id", &S::speaker_id),
                    optional_omitted("cleaned_text", &S::cleaned_text),
                    optional_omitted("sequence_id", &S::sequence_id));
// Only speaker_names and folder_path are omitted when absent. The other optionals in this record
// are written as null.
VEL_DESCRIBE_RECORD(velmaris::records::MeetingDetails, "MeetingDetails", required("id", &S::id),
                    required("title", &S::title), required("created_at", &S::created_at),
                    required("updated_at", &S::updated_at), required("transcripts", &S::transcripts),
                    optional("tags", &S::tags), required("title_user_set", &S::title_user_set),
                    optional("template_id", &S::template_id), required("is_private", &S::is_private),
                    optional("transcription_mode", &S::transcription_mode),
                    optional_omitted("speaker_names", &S::speaker_names),
                    optional_omitted("folder_path", &S::folder_path));
VEL_DESCRIBE_RECORD(velmaris::records::HealthCheckResponse, "HealthCheckResponse", required("ok", &S::ok),
                    optional("version", &S::version), optional("error", &S::error));
VEL_DESCRIBE_RECORD(velmaris::records::Profile, "Profile", required("id", &S::id), optional("name", &S::name),
                    required("email", &S::email), optional("company", &S::company),
                    optional("position", &S::position), required("created_at", &S::created_at),
                    required("updated_at", &S::updated_at));
// The keys are listed exactly as the page reads them, including the mixed camelCase and
// snake_case.
VEL_DESCRIBE_RECORD(velmaris::records::SummaryStatus, "SummaryStatus", required("status", &S::status),
                    optional("meetingName", &S::meeting_name), required("meeting_id", &S::meeting_id),
                    optional("start", &S::start), optional("end", &S::end), optional("data", &S::data),
                    optional("error", &S::error), required("revision", &S::revision),
                    optional("autoSummaryState", &S::auto_summary_state));
VEL_DESCRIBE_RECORD(velmaris::records::ProcessStarted, "ProcessStarted", required("message", &S::message),
                    required("process_id", &S::process_id));
VEL_DESCRIBE_RECORD(velmaris::records::UserNotes, "UserNotes", required("exists", &S::exists),
                    optional("content_json", &S::content_json), optional("updated_at", &S::updated_at));
VEL_DESCRIBE_RECORD(velmaris::records::SaveUserNotesResult, "SaveUserNotesResult",
                    required("updated_at", &S::updated_at));
VEL_DESCRIBE_RECORD(velmaris::records::CleanedSegment, "CleanedSegment", required("index", &S::index),
                    required("cleaned_text", &S::cleaned_text));
VEL_DESCRIBE_RECORD(velmaris::records::ClarifyOption, "ClarifyOption", required("label", &S::label),
                    required("intent", &S::intent));
VEL_DESCRIBE_RECORD(velmaris::records::SourceChunk, "SourceChunk", required("chunkId", &S::chunk_id),
                    required("chunkIndex", &S::chunk_index), required("textContent", &S::text_content),
                    required("similarityScore", &S::similarity_score), optional("metadata", &S::metadata));
// Three of the keys here hold nested records or lists: clarifyOptions, sourceChunks and
// matchedRules.
VEL_DESCRIBE_RECORD(velmaris::records::AskVelmResponse, "AskVelmResponse", required("content", &S::content),
                    required("responseType", &S::response_type), required("confidence", &S::confidence),
                    optional("modifiedNotes", &S::modified_notes), required("isFullRewrite", &S::is_full_rewrite),
                    optional("clarifyOptions", &S::clarify_options), required("sourceChunks", &S::source_chunks),
                    required("matchedRules", &S::matched_rules));
VEL_DESCRIBE_RECORD(velmaris::records::RagAnswer, "RagAnswer", required("text", &S::text),
                    required("sourceChunks", &S::source_chunks));
VEL_DESCRIBE_RECORD(velmaris::records::ChunkResult, "ChunkResult", required("chunksCreated", &S::chunks_created),
                    required("meetingId", &S::meeting_id));
VEL_DESCRIBE_RECORD(velmaris::records::EmbedResult, "EmbedResult", required("successCount", &S::success_count),
                    required("failureCount", &S::failure_count), required("meetingId", &S::meeting_id));
VEL_DESCRIBE_RECORD(velmaris::records::IndexStatus, "IndexStatus", required("isIndexed", &S::is_indexed),
                    required("hasChunks", &S::has_chunks), required("hasEmbeddings", &S::has_embeddings),
                    required("chunkCount", &S::chunk_count));
VEL_DESCRIBE_RECORD(velmaris::records::ReindexResult, "ReindexResult",
                    required("chunksCreated", &S::chunks_created),
                    required("embeddingsCreated", &S::embeddings_created), required("meetingId", &S::meeting_id));
VEL_DESCRIBE_RECORD(velmaris::records::TemplateDetails, "TemplateDetails", required("id", &S::id),
                    required("name", &S::name), required("description", &S::description),
                    required("sections", &S::sections));
VEL_DESCRIBE_RECORD(velmaris::records::TemplateListEntry, "TemplateListEntry", required("id", &S::id),
                    required("name", &S::name), required("description", &S::description),
                    required("isBuiltin", &S::is_builtin), required("isFavorite", &S::is_favorite),
                    required("source", &S::source), required("createdAt", &S::created_at));
VEL_DESCRIBE_RECORD(velmaris::records::DeleteClassResult, "DeleteClassResult", required("deleted", &S::deleted),
                    required("folderDeleted", &S::folder_deleted));
VEL_DESCRIBE_RECORD(velmaris::records::ImportedClassEntry, "ImportedClassEntry",
                    required("courseName", &S::course_name), required("instructor", &S::instructor),
                    required("weekday", &S::weekday), required("start", &S::start), required("end", &S::end),
                    required("location", &S::location));
// These key names are also the ones written to `transcripts.json`.
VEL_DESCRIBE_RECORD(velmaris::records::SavedTranscriptSegment, "SavedTranscriptSegment", required("id", &S::id),
                    required("text", &S::text), required("audio_start_time", &S::audio_start_time),
                    required("audio_end_time", &S::audio_end_time), required("duration", &S::duration),
                    required("display_time", &S::display_time), required("confidence", &S::confidence),
                    required("sequence_id", &S::sequence_id), optional("speaker_id", &S::speaker_id));
VEL_DESCRIBE_RECORD(velmaris::records::AudioOutputInfo, "AudioOutputInfo", required("device_name", &S::device_name),
                    required("is_bluetooth", &S::is_bluetooth), optional("sample_rate", &S::sample_rate),
                    required("device_type", &S::device_type));
VEL_DESCRIBE_RECORD(velmaris::records::LocalModelInfo, "LocalModelInfo", required("model_id", &S::model_id),
                    required("path", &S::path), required("filename", &S::filename),
                    required("hf_tokenizer_id", &S::hf_tokenizer_id), required("exists", &S::exists));
// The entries appear in the same order as the struct fields, and that order is already ascending
// by key.
VEL_DESCRIBE_RECORD(velmaris::records::NotificationStats, "NotificationStats",
                    required("consent_given", &S::consent_given), required("manual_dnd_active", &S::manual_dnd_active),
                    required("meeting_reminders_enabled", &S::meeting_reminders_enabled),
                    required("recording_notifications_enabled", &S::recording_notifications_enabled),
                    required("system_dnd_active", &S::system_dnd_active),
                    required("system_permission_granted", &S::system_permission_granted));
VEL_DESCRIBE_RECORD(velmaris::records::SyncStats, "SyncStats", required("events_synced", &S::events_synced),
                    required("events_failed", &S::events_failed), required("batches_sent", &S::batches_sent));
// oldest_event uses optional(), so an empty queue writes null rather than leaving the key out.
VEL_DESCRIBE_RECORD(velmaris::records::QueueStats, "QueueStats", required("total", &S::total),
                    required("synced", &S::synced), required("unsynced", &S::unsynced),
                    required("errors", &S::errors), optional("oldest_event", &S::oldest_event));
VEL_DESCRIBE_RECORD(velmaris::records::UpdateInfo, "UpdateInfo", required("available", &S::available),
                    optional("version", &S::version), required("current_version", &S::current_version));
VEL_DESCRIBE_RECORD(velmaris::records::DashboardStats, "DashboardStats",
                    required("total_meetings", &S::total_meetings),
                    required("meetings_this_week", &S::meetings_this_week),
                    required("meetings_this_month", &S::meetings_this_month),
                    required("total_recording_hours", &S::total_recording_hours),
                    required("recording_hours_this_week", &S::recording_hours_this_week),
                    required("recording_hours_this_month", &S::recording_hours_this_month));
// For check_homebrew_database, an empty optional makes the whole answer null instead of this
// object.
VEL_DESCRIBE_RECORD(velmaris::records::HomebrewDatabaseInfo, "HomebrewDatabaseInfo", required("exists", &S::exists),
                    required("size", &S::size));
