// The `meetings` table and the per-meeting reads and deletions that span the
// tables hanging off a meeting (`transcripts`, `summary_processes`,
// `transcript_chunks`).
//
// Every operation takes the pool and plain arguments, runs one statement or
// one transaction and returns its value or the access layer's error. Two
// errors are raised here: the invalid-data error (Protocol) with a message,
// and the not-found error (RowNotFound). Meeting ids are used exactly as
// passed; only the emptiness tests trim them.
//
// Stateless; every operation may run from any thread at the same time as any
// other. Log target: app_lib::database::repositories::meeting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "database/models.hpp"
#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"
#include "records/command_results.hpp"

namespace velmaris::database::repositories {

// One row of `meetings` as get_meeting reads it.
struct MeetingRecord {
    std::string id;
    std::string title;
    DateTimeUtc created_at;
    DateTimeUtc updated_at;
    std::optional<std::string> folder_path;
    std::optional<std::string> folder_id;
    std::optional<std::string> tags;  // the raw JSON text of the column
    bool title_user_set = false;
    std::optional<std::string> template_id;
    bool is_private = false;
    std::optional<std::string> transcription_mode;
};

// One row of `transcripts` (every column but `word_timestamps` and `updated_at`).
struct TranscriptRecord {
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
    std::optional<std::string> speaker_id;
    std::optional<std::int64_t> sequence_id;
    std::optional<std::string> cleaned_text;
};

// The segment as handed out with a meeting.
records::MeetingTranscript to_meeting_transcript(TranscriptRecord record);

struct MeetingsRepository {
    // A new meeting in status "recording" (other columns take their
    // defaults). A duplicate id fails with the engine's constraint error.
    static sql::Status create_meeting(const sql::Pool& pool, std::string_view id, std::string_view title,
                                      const std::optional<std::string>& folder_path, bool is_private);

    // The meeting with its transcript segments (ordered by sequence number,
    // unnumbered ones last, then by start time) and speaker names, read in one
    // transaction. Blank id: "meeting_id cannot be empty"; missing: not found.
    static sql::Result<records::MeetingDetails> get_meeting(const sql::Pool& pool, std::string_view meeting_id);

    // False for a missing meeting.
    static sql::Result<bool> get_title_user_set(const sql::Pool& pool, std::string_view meeting_id);
    // Nothing for a missing meeting or a NULL column.
    static sql::Result<std::optional<std::string>> get_template_id(const sql::Pool& pool,
                                                                   std::string_view meeting_id);
    static sql::Result<std::optional<std::string>> get_auto_summary_state(const sql::Pool& pool,
                                                                          std::string_view meeting_id);

    // Sets the title (automatic titles; `title_user_set` is left alone).
    // True when the meeting exists. Blank id: "meeting_id cannot be empty".
    static sql::Result<bool> update_title(const sql::Pool& pool, std::string_view meeting_id, std::string_view title);
    static sql::Result<bool> update_folder_path(const sql::Pool& pool, std::string_view meeting_id,
                                                std::string_view folder_path);

    // Removes every tag equal to one of `remove`, then appends `add` (no
    // duplicate test: name the tag in `remove` too to keep it unique). Read
    // and write run in one immediate transaction, so concurrent changes of
    // one meeting's tags all survive. False for a missing meeting.
    // Stored tags that are not a JSON array of strings: "Failed to parse tags JSON: …".
    static sql::Result<bool> update_tags(const sql::Pool& pool, std::string_view meeting_id,
                                         const std::vector<std::string>& remove, const std::optional<std::string>& add);

    static sql::Status update_template_id(const sql::Pool& pool, std::string_view meeting_id,
                                          std::string_view template_id);
    // Leaves `updated_at` as it is.
    static sql::Status set_transcription_mode(const sql::Pool& pool, std::string_view meeting_id,
                                              std::string_view mode);

    // The meeting's speaker names as parse_speaker_names reads the stored
    // text (an object, or nothing). Missing meeting: not found.
    static sql::Result<std::optional<core::Json>> get_speaker_names(const sql::Pool& pool,
                                                                    std::string_view meeting_id);

    // Applies `updates` (an object of raw label -> name or null, taken in
    // ascending key order; labels and names trimmed; a blank name or null
    // removes the label, other values are skipped) to the stored map, in one
    // immediate transaction. Answers the merged map (an object, keys
    // ascending); an empty map is stored as NULL. Missing meeting: not found.
    static sql::Result<core::Json> merge_speaker_names(const sql::Pool& pool, std::string_view meeting_id,
                                                       const core::Json& updates);

    // Unconditional; answers the rows changed (0 for a missing meeting).
    static sql::Result<std::uint64_t> set_auto_summary_state(const sql::Pool& pool, std::string_view meeting_id,
                                                             const std::optional<std::string>& state);
    // Moves to `new_state` only from one of `allowed_previous` (an absent
    // entry stands for NULL), decided and changed in one statement. An empty
    // list never changes anything.
    static sql::Result<bool> transition_auto_summary_state(const sql::Pool& pool, std::string_view meeting_id,
                                                           const std::vector<std::optional<std::string>>& allowed_previous,
                                                           std::string_view new_state);

    // Deletes the meeting with its transcript text, summary process and
    // segments (the other tables follow through their cascading keys), in
    // one transaction. False when there was no such meeting.
    static sql::Result<bool> delete_meeting(const sql::Pool& pool, std::string_view meeting_id);
};

template <>
struct RowColumns<MeetingRecord> {
    static auto columns() {
        using R = MeetingRecord;
        return std::make_tuple(column("id", &R::id), column("title", &R::title), column("created_at", &R::created_at),
                               column("updated_at", &R::updated_at), column("folder_path", &R::folder_path),
                               column("folder_id", &R::folder_id), column("tags", &R::tags),
                               column("title_user_set", &R::title_user_set), column("template_id", &R::template_id),
                               column("is_private", &R::is_private),
                               column("transcription_mode", &R::transcription_mode));
    }
};

template <>
struct RowColumns<TranscriptRecord> {
    static auto columns() {
        using R = TranscriptRecord;
        return std::make_tuple(column("id", &R::id), column("meeting_id", &R::meeting_id),
                               column("transcript", &R::transcript), column("timestamp", &R::timestamp),
                               column("summary", &R::summary), column("action_items", &R::action_items),
                               column("key_points", &R::key_points), column("audio_start_time", &R::audio_start_time),
                               column("audio_end_time", &R::audio_end_time), column("duration", &R::duration),
                               column("speaker_id", &R::speaker_id), column("sequence_id", &R::sequence_id),
                               column("cleaned_text", &R::cleaned_text));
    }
};

}  // namespace velmaris::database::repositories
