/*
 * Pulled cloud rows are written into the local SQLite database by import_batch, which opens one
 * transaction and passes each list through import_rows in a fixed order: folders, meetings,
 * transcripts, summaries, notes, templates. Each row goes through its own upsert, an INSERT with
 * an ON CONFLICT clause that decides which side keeps each column. upsert_folder first runs
 * merge_tagged_folder, which may renumber or retire a local folder before the insert. A single
 * processed counter runs across all lists, and the event carrying the list sizes is sent only
 * after the commit.
 */
#include "api/cloud_sync.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "database/models.hpp"

namespace velmaris::api::cloud_sync {
namespace {

namespace sql = database::sql;
using records::PullFolder;
using records::PullMeeting;
using records::PullSummary;
using records::PullTemplate;
using records::PullTranscript;
using records::PullUserNote;

// Log target used by every message written from this file.
constexpr std::string_view kTarget = "app_lib::api::cloud_sync";

// An absent value stays absent rather than becoming text; a present one is written with sorted
// keys, so equal JSON always gives equal column text.
std::optional<std::string> json_text(const std::optional<core::Json>& value) {
    if (!value) return std::nullopt;
    return sorted_json_text(*value);
}

// Keeps only the database's message text, dropping any other detail of the SQL error.
core::Error row_error(const sql::Error& error) { return core::Error(error.text()); }

// A local folder that carries the cloud folder's tag under another id is
// merged into the cloud's id: its classes and meetings move over, then the
// folder row takes the cloud id. When the cloud id is already a local folder
// too, the contents move there and the tagged folder is retired (retagged and
// tombstoned), so the batch still goes through.
core::Status merge_tagged_folder(const sql::Transaction& tx, const PullFolder& folder, const std::string& now) {
    // Only one other folder with the same tag is looked at; the query excludes the cloud id itself
    // so a folder already under that id is never merged into itself.
    auto local = tx.fetch_optional("SELECT id FROM folders WHERE tag = ? AND id != ? LIMIT 1", folder.tag, folder.id);
    if (!local) return core::fail(row_error(local.error()));
    // No folder carries this tag under a different id, so there is nothing to merge and
    // upsert_folder goes straight to its insert.
    if (!*local) return core::ok();
    const auto local_id = (*local)->get<std::string>("id");
    if (!local_id) return core::fail(row_error(local_id.error()));
    core::log::info(kTarget, "[CloudSync] Merging folder tag '{}': local id {} \u2192 cloud id {}", folder.tag,
                    *local_id, folder.id);
    // The folder ids change within the transaction; the ties of the classes
    // to their folder are checked at the commit.
    if (auto deferred = tx.execute("PRAGMA defer_foreign_keys = ON"); !deferred)
        return core::fail(row_error(deferred.error()));

    // Chooses between the two merge paths: rename the local folder when the cloud id is free, or
    // move its contents and retire it when the cloud id is taken.
    auto cloud_exists = tx.fetch_optional("SELECT id FROM folders WHERE id = ?", folder.id);
    if (!cloud_exists) return core::fail(row_error(cloud_exists.error()));
    // Cloud id is free: children are repointed first and the folder row is renamed last, all to
    // the cloud id; with deferred keys the mismatch between these steps is only checked at commit.
    if (!*cloud_exists) {
        for (const char* statement : {"UPDATE classes SET folder_id = ? WHERE folder_id = ?",
                                      "UPDATE meetings SET folder_id = ? WHERE folder_id = ?",
                                      "UPDATE folders SET id = ? WHERE id = ?"}) {
            if (auto moved = tx.execute(statement, folder.id, *local_id); !moved)
                return core::fail(row_error(moved.error()));
        }
        return core::ok();
    }
    // One class per folder: the tagged folder's class moves only when the
    // cloud folder has none; otherwise it stays where it is.
    auto moved_class = tx.execute(
        "UPDATE classes SET folder_id = ? WHERE folder_id = ? AND NOT EXISTS (SELECT 1 FROM classes WHERE folder_id = ?)",
        folder.id, *local_id, folder.id);
    // A class that could not move, because the cloud folder already has one, is left in the tagged
    // folder and keeps that folder alive below.
    if (!moved_class) return core::fail(row_error(moved_class.error()));
    // Meetings have no one-per-folder rule, so all of them move to the cloud folder.
    if (auto moved = tx.execute("UPDATE meetings SET folder_id = ? WHERE folder_id = ?", folder.id, *local_id); !moved)
        return core::fail(row_error(moved.error()));
    // Retagged so the cloud folder can take the tag; tombstoned unless a class still lives in it.
    auto retired = tx.execute(
        "UPDATE folders SET tag = tag || '__del_' || ?, updated_at = ?, deleted_at = CASE WHEN EXISTS "
        "(SELECT 1 FROM classes WHERE folder_id = folders.id) THEN deleted_at ELSE COALESCE(deleted_at, ?) END "
        "WHERE id = ?",
        now, now, now, *local_id);
    // Example: a folder tagged "math" retired at import time T gets tag "math__del_T"; deleted_at
    // becomes T unless it already held a tombstone, which COALESCE keeps.
    if (!retired) return core::fail(row_error(retired.error()));
    return core::ok();
}

// Inserts a new meeting, or updates an existing one only when the incoming updated_at text is
// strictly greater; on equal or older text every column stays local. created_at, title_user_set
// and is_private are written only on insert.
sql::Result<std::uint64_t> upsert_meeting(const sql::Transaction& tx, const PullMeeting& m) {
    const auto tags = json_text(m.tags);
    std::optional<std::string> speaker_names;
    // An absent field means "unchanged": the stored names are read back so the conflict update
    // writes the same value again. With no stored row the value stays empty.
    if (m.speaker_names.is_absent()) {
        auto stored = tx.fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", m.id);
        if (!stored) return std::unexpected(stored.error());
        if (*stored) {
            auto names = (*stored)->get<std::optional<std::string>>("speaker_names");
            if (!names) return std::unexpected(names.error());
            speaker_names = *names;
        }
    } else if (m.speaker_names.has_value()) {
        const auto& names = m.speaker_names.value();
        if (names.is_object() && !names.empty()) speaker_names = sorted_json_text(names);
    }
    // Missing cloud timestamps take the import time, so a meeting without updated_at always beats
    // a stored one whose text sorts lower.
    const auto now = import_time();
    const std::string created_at = m.created_at.value_or(now);
    const std::string updated_at = m.updated_at.value_or(now);
    return tx.execute(
        "INSERT INTO meetings (id, title, created_at, updated_at, tags, title_user_set, template_id, is_private, "
        "folder_id, speaker_names) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET "
        "title = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.title ELSE meetings.title END, "
        "tags = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.tags ELSE meetings.tags END, "
        "template_id = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.template_id "
        "ELSE meetings.template_id END, "
        "folder_id = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.folder_id "
        "ELSE meetings.folder_id END, "
        "speaker_names = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.speaker_names "
        "ELSE meetings.speaker_names END, "
        "updated_at = CASE WHEN excluded.updated_at > meetings.updated_at THEN excluded.updated_at "
        "ELSE meetings.updated_at END",
        m.id, m.title, created_at, updated_at, tags, m.title_user_set, m.template_id, m.is_private, m.folder_id,
        speaker_names);
}

// When the cloud row has no updated_at, its timestamp stands in, matching how the stored side
// falls back to timestamp in the WHERE clause below.
sql::Result<std::uint64_t> upsert_transcript(const sql::Transaction& tx, const PullTranscript& t) {
    const std::string updated_at = t.updated_at.value_or(t.timestamp);
    // On conflict only the AI fields, speaker and updated_at change, and only when the incoming
    // time is strictly newer; transcript text, audio times and duration are fixed at first insert.
    // A NULL incoming speaker keeps the stored one.
    return tx.execute(
        "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, summary, action_items, key_points, "
        "audio_start_time, audio_end_time, duration, speaker_id, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET "
        "summary = excluded.summary, action_items = excluded.action_items, key_points = excluded.key_points, "
        "speaker_id = COALESCE(excluded.speaker_id, transcripts.speaker_id), updated_at = excluded.updated_at "
        "WHERE excluded.updated_at > COALESCE(transcripts.updated_at, transcripts.timestamp)",
        t.id, t.meeting_id, t.transcript, t.timestamp, t.summary, t.action_items, t.key_points, t.audio_start_time,
        t.audio_end_time, t.duration, t.speaker_label, updated_at);
}

// Keyed by meeting_id, so one summary process per meeting. Status, error, counts and updated_at
// always take the incoming values, but result and revision move only when the incoming revision is
// at least the stored one. Example: stored revision 3 and incoming 2 give the new status with the
// old result and revision 3.
sql::Result<std::uint64_t> upsert_summary(const sql::Transaction& tx, const PullSummary& s) {
    const auto now = import_time();
    // created_at and updated_at are the import time, not cloud values; missing counts default to
    // 0, 0.0 and revision 1.
    return tx.execute(
        "INSERT INTO summary_processes (meeting_id, status, result, error, chunk_count, processing_time, revision, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(meeting_id) DO UPDATE SET "
        "status = excluded.status, error = excluded.error, chunk_count = excluded.chunk_count, "
        "processing_time = excluded.processing_time, updated_at = excluded.updated_at, "
        "result = CASE WHEN excluded.revision >= summary_processes.revision THEN excluded.result "
        "ELSE summary_processes.result END, "
        "revision = CASE WHEN excluded.revision >= summary_processes.revision THEN excluded.revision "
        "ELSE summary_processes.revision END",
        s.meeting_id, s.status, json_text(s.result), s.error, s.chunk_count.value_or(0),
        s.processing_time.value_or(0.0), s.revision.value_or(1), now, now);
}

// One note per meeting: a conflict on meeting_id overwrites content and updated_at with no
// timestamp comparison, and the cloud id is used only when the row is first inserted.
sql::Result<std::uint64_t> upsert_user_note(const sql::Transaction& tx, const PullUserNote& n) {
    const auto now = import_time();
    return tx.execute(
        "INSERT INTO user_notes (id, meeting_id, content_json, created_at, updated_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(meeting_id) DO UPDATE SET content_json = excluded.content_json, updated_at = excluded.updated_at",
        n.id, n.meeting_id, json_text(n.content_json), now, now);
}

sql::Result<std::uint64_t> upsert_template(const sql::Transaction& tx, const PullTemplate& t) {
    const auto now = import_time();
    // A template without content is stored as empty text rather than left absent.
    const std::string content = t.content ? sorted_json_text(*t.content) : std::string();
    // Always overwrites on conflict; is_builtin and created_at keep their first-inserted values.
    return tx.execute(
        "INSERT INTO templates (id, name, description, content, is_builtin, is_favorite, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, description = excluded.description, "
        "content = excluded.content, is_favorite = excluded.is_favorite, updated_at = excluded.updated_at",
        t.id, t.name, t.description, content, t.is_builtin, t.is_favorite, t.created_at.value_or(now),
        t.updated_at.value_or(now));
}

// Runs one list; the first failing row ends the import with its texts.
template <class Row, class Id, class Write>
core::Status import_rows(const std::vector<Row>& rows, std::uint64_t& processed, Id id_of, Write write,
                         std::string_view warning, std::string_view error) {
    // processed is shared across every list, so it keeps counting from the previous list; rows
    // written before a failure stay in the uncommitted transaction.
    for (const auto& row : rows) {
        auto written = write(row);
        if (!written) {
            const std::string& id = id_of(row);
            // The formats are chosen at run time, so fmt::runtime is needed; both take the row's
            // id and the database message, in that order.
            core::log::warn(kTarget, fmt::runtime(warning), id, written.error().message);
            return core::fail(fmt::format(fmt::runtime(error), id, written.error().message));
        }
        ++processed;
    }
    return core::ok();
}

// Wraps an upsert that returns a SQL result into one that returns a Status, so import_rows can
// treat it like upsert_folder, which already returns a Status.
template <class F>
auto as_status(F write) {
    return [write](const auto& row) -> core::Status {
        auto done = write(row);
        // Only the database's text reaches the Status, and import_rows then puts it into its
        // warning and error messages.
        if (!done) return core::fail(row_error(done.error()));
        return core::ok();
    };
}

}  // namespace

std::string import_time() { return database::DateTimeUtc::now().to_sql_text(); }

// Sorts object keys before compact printing, so the same JSON gives the same text whatever order
// its keys arrived in.
std::string sorted_json_text(const core::Json& value) { return core::to_compact_text(core::SortedJson(value)); }

core::Status upsert_folder(const sql::Transaction& tx, const PullFolder& folder) {
    const auto now = import_time();
    // The merge runs first so that any local folder carrying this tag is already under the cloud
    // id when the insert below hits its conflict.
    VEL_TRY_STATUS(merge_tagged_folder(tx, folder, now));
    // After a rename the row keeps the local updated_at, so the cloud name, tag, position, colour
    // and tombstone replace it only when the cloud time text is strictly greater.
    auto written = tx.execute(
        "INSERT INTO folders (id, name, tag, position, color, created_at, updated_at, deleted_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, tag = excluded.tag, position = excluded.position, "
        "color = excluded.color, updated_at = excluded.updated_at, deleted_at = excluded.deleted_at "
        "WHERE excluded.updated_at > folders.updated_at",
        folder.id, folder.name, folder.tag, static_cast<std::int64_t>(folder.position), folder.color,
        folder.created_at.value_or(now), folder.updated_at.value_or(now), folder.deleted_at);
    if (!written) return core::fail(row_error(written.error()));
    return core::ok();
}

core::Result<std::uint64_t> import_batch(const sql::Pool& pool, records::CloudSyncPullData batch,
                                         framework::EventBus* events) {
    // Counts are taken up front, and the same sizes feed both the log line and the event payload
    // sent after the commit.
    const core::Json counts{{"meetings", batch.meetings.size()},       {"transcripts", batch.transcripts.size()},
                            {"summaries", batch.summaries.size()},     {"user_notes", batch.user_notes.size()},
                            {"folders", batch.folders.size()},         {"templates", batch.templates.size()}};
    core::log::info(kTarget, "[CloudSync] Importing: {} meetings, {} transcripts, {} summaries, {} notes, {} folders, {} templates",
                    batch.meetings.size(), batch.transcripts.size(), batch.summaries.size(), batch.user_notes.size(),
                    batch.folders.size(), batch.templates.size());
    // An empty batch returns 0 without opening a transaction or sending the event.
    if (batch.meetings.empty() && batch.transcripts.empty() && batch.summaries.empty() && batch.user_notes.empty() &&
        batch.folders.empty() && batch.templates.empty())
        return std::uint64_t{0};

    auto tx = pool.begin();
    if (!tx) return core::fail(row_error(tx.error()));
    // Ends as the total of rows written across all lists, and is returned only if the commit
    // succeeds.
    std::uint64_t processed = 0;
    const auto id = [](const auto& row) -> const std::string& { return row.id; };
    // Summary processes have no id of their own, so failures name them by meeting_id.
    const auto meeting_id = [](const auto& row) -> const std::string& { return row.meeting_id; };

    // Folders run first, so a meeting that names a cloud folder id finds it already merged or
    // inserted; every later step returns early without commit on its first failing row.
    VEL_TRY_STATUS(import_rows(batch.folders, processed, id, [&](const PullFolder& f) { return upsert_folder(*tx, f); },
                               "[CloudSync] Failed to upsert folder {}: {}", "folder {} failed: {}"));
    VEL_TRY_STATUS(import_rows(batch.meetings, processed, id,
                               as_status([&](const PullMeeting& m) { return upsert_meeting(*tx, m); }),
                               "[CloudSync] Failed to upsert meeting {}: {}", "meeting {} failed: {}"));
    VEL_TRY_STATUS(import_rows(batch.transcripts, processed, id,
                               as_status([&](const PullTranscript& t) { return upsert_transcript(*tx, t); }),
                               "[CloudSync] Failed to upsert transcript {}: {}", "transcript {} failed: {}"));
    VEL_TRY_STATUS(import_rows(batch.summaries, processed, meeting_id,
                               as_status([&](const PullSummary& s) { return upsert_summary(*tx, s); }),
                               "[CloudSync] Failed to upsert summary for meeting {}: {}", "summary for {} failed: {}"));
    VEL_TRY_STATUS(import_rows(batch.user_notes, processed, id,
                               as_status([&](const PullUserNote& n) { return upsert_user_note(*tx, n); }),
                               "[CloudSync] Failed to upsert user note {}: {}", "user_note {} failed: {}"));
    VEL_TRY_STATUS(import_rows(batch.templates, processed, id,
                               as_status([&](const PullTemplate& t) { return upsert_template(*tx, t); }),
                               "[CloudSync] Failed to upsert template {}: {}", "template {} failed: {}"));

    // Nothing is kept until this commit; deferred folder keys set during the merge are checked
    // here and can still fail the whole batch.
    if (auto committed = tx->commit(); !committed) return core::fail(row_error(committed.error()));
    core::log::info(kTarget, "[CloudSync] Import complete: {} items imported", processed);
    // A failure to emit is only logged; the import has already committed and still reports its
    // count.
    if (events) {
        if (auto sent = events->emit("cloud-sync-imported", counts); !sent)
            core::log::warn(kTarget, "[CloudSync] Failed to emit cloud-sync-imported event: {}", sent.error().message);
    }
    return processed;
}

}  // namespace velmaris::api::cloud_sync
