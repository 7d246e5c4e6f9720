/*
 * Reads and writes meeting rows and the data hung on them. Multi-step reads and read-modify-write
 * updates run in a transaction, immediate where a read decides the write, and helpers turn rows
 * into MeetingDetails and merge speaker-name updates. Tags and speaker names are stored as JSON
 * text and parsed here. The auto-summary state changes either unconditionally or through a
 * conditional transition that succeeds only from an allowed earlier state. Deleting a meeting
 * clears its transcript chunks, summary processes and transcripts in the same transaction, before
 * the meeting row itself.
 */
#include "database/repositories/meeting.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/record.hpp"
#include "core/unicode.hpp"
#include "database/repositories/repository_support.hpp"
#include "records/speaker_labels.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::meeting";

// Rolls back and answers `error`, unless the rollback itself fails.
template <class T>
sql::Result<T> roll_back_with(sql::Transaction& transaction, sql::Error error) {
    // A failed rollback takes precedence, so the caller then sees the rollback's error and not the
    // original one.
    if (auto rolled_back = transaction.rollback(); !rolled_back) return sql::fail(std::move(rolled_back).error());
    return sql::fail(std::move(error));
}

// Timestamps become SQL text, and each transcript is converted through to_meeting_transcript in
// the order given, which get_meeting sets in its query.
records::MeetingDetails to_details(MeetingRecord meeting, std::vector<TranscriptRecord> transcripts,
                                   const std::optional<std::string>& speaker_names) {
    records::MeetingDetails details;
    details.id = std::move(meeting.id);
    details.title = std::move(meeting.title);
    // Meeting fields are moved out one by one, so `meeting` must not be read after its field has
    // been taken.
    details.created_at = meeting.created_at.to_sql_text();
    details.updated_at = meeting.updated_at.to_sql_text();
    details.transcripts.reserve(transcripts.size());
    for (auto& transcript : transcripts) details.transcripts.push_back(to_meeting_transcript(std::move(transcript)));
    details.tags = std::move(meeting.tags);
    details.title_user_set = meeting.title_user_set;
    details.template_id = std::move(meeting.template_id);
    details.is_private = meeting.is_private;
    details.transcription_mode = std::move(meeting.transcription_mode);
    // Speaker names come from the separate argument, because the meeting SELECT does not read that
    // column.
    details.speaker_names = records::parse_speaker_names(speaker_names);
    details.folder_path = std::move(meeting.folder_path);
    return details;
}

// The tags as the log shows them: ["a", "b"].
std::string tags_for_log(const std::vector<std::string>& tags) {
    std::vector<std::string> quoted;
    quoted.reserve(tags.size());
    // Each tag is quoted with core::debug_quoted, so tags "a" and "b" print as ["a", "b"].
    for (const auto& tag : tags) quoted.push_back(core::debug_quoted(tag));
    return fmt::format("[{}]", fmt::join(quoted, ", "));
}

sql::Result<std::vector<std::string>> parse_tags(const std::optional<std::string>& stored) {
    // A NULL tags column reads as no tags rather than as an error.
    if (!stored) return std::vector<std::string>();
    auto tags = core::record::from_text<std::vector<std::string>>(*stored);
    // Text that is not a JSON array of strings becomes an invalid-data error carrying the parser's
    // message.
    if (!tags) return sql::fail(sql::Error::protocol("Failed to parse tags JSON: " + tags.error().message));
    return std::move(*tags);
}

// The stored speaker names as a map, applied with the updates' rules.
std::map<std::string, core::Json> merged_speaker_names(const std::optional<std::string>& stored,
                                                       const core::Json& updates) {
    // Stored names go in first, so labels the updates do not mention are kept.
    std::map<std::string, core::Json> names;
    if (auto parsed = records::parse_speaker_names(stored))
        for (const auto& [label, name] : parsed->items()) names.insert_or_assign(label, name);
    // Updates that are not a JSON object change nothing.
    if (!updates.is_object()) return names;
    std::map<std::string, const core::Json*> ordered;
    // Copying into a std::map applies labels in sorted order. When two raw labels trim to the same
    // label, the one that sorts later wins: " A" sorts before "A", so "A"'s value applies last.
    for (const auto& [label, value] : updates.items()) ordered.insert_or_assign(label, &value);
    for (const auto& [raw_label, value] : ordered) {
        const std::string label(core::unicode::trim(raw_label));
        if (label.empty()) continue;
        // A null value or a blank string removes the label, and a string is stored trimmed. Values
        // of any other JSON type are skipped: {"S1": null, "S2": " Bo "} over {"S1": "Ann"} leaves
        // {"S2": "Bo"}.
        if (value->is_null()) {
            names.erase(label);
        } else if (value->is_string()) {
            const auto name = core::unicode::trim(value->get_ref<const std::string&>());
            if (name.empty()) names.erase(label);
            else names.insert_or_assign(label, core::Json(std::string(name)));
        }
    }
    return names;
}

}  // namespace

// Moves each field across, with transcript becoming text.
records::MeetingTranscript to_meeting_transcript(TranscriptRecord record) {
    records::MeetingTranscript out;
    out.id = std::move(record.id);
    out.text = std::move(record.transcript);
    out.timestamp = std::move(record.timestamp);
    out.audio_start_time = record.audio_start_time;
    out.audio_end_time = record.audio_end_time;
    out.duration = record.duration;
    out.speaker_id = std::move(record.speaker_id);
    out.cleaned_text = std::move(record.cleaned_text);
    out.sequence_id = record.sequence_id;
    return out;
}

sql::Status MeetingsRepository::create_meeting(const sql::Pool& pool, std::string_view id, std::string_view title,
                                               const std::optional<std::string>& folder_path, bool is_private) {
    const auto now = DateTimeUtc::now();
    auto inserted = pool.execute(
        "INSERT INTO meetings (id, title, created_at, updated_at, folder_path, status, is_private) "
        "VALUES (?, ?, ?, ?, ?, 'recording', ?)",
        id, title, now, now, folder_path, is_private);
    if (!inserted) return sql::fail(std::move(inserted).error());
    core::log::info(kTarget, "Created meeting with id: {} and title: {}", id, title);
    return {};
}

sql::Result<records::MeetingDetails> MeetingsRepository::get_meeting(const sql::Pool& pool,
                                                                     std::string_view meeting_id) {
    // A blank id fails before any transaction opens.
    if (is_blank(meeting_id)) return sql::fail(empty_meeting_id_error());
    // The meeting row, its transcripts and its speaker names are read in one transaction, so all
    // three come from the same state.
    auto transaction = pool.begin();
    if (!transaction) return sql::fail(std::move(transaction).error());

    auto row = transaction->fetch_optional(
        "SELECT id, title, created_at, updated_at, folder_path, folder_id, tags, title_user_set, template_id, "
        "is_private, transcription_mode FROM meetings WHERE id = ?",
        meeting_id);
    if (!row) return roll_back_with<records::MeetingDetails>(*transaction, std::move(row).error());
    // A missing meeting rolls back and reports row_not_found.
    if (!*row) return roll_back_with<records::MeetingDetails>(*transaction, sql::Error::row_not_found());
    auto meeting = decode_row<MeetingRecord>(**row);
    if (!meeting) return roll_back_with<records::MeetingDetails>(*transaction, std::move(meeting).error());

    auto transcripts = decode_rows<TranscriptRecord>(transaction->fetch_all(
        "SELECT * FROM transcripts WHERE meeting_id = ? "
        "ORDER BY COALESCE(sequence_id, 999999999), audio_start_time ASC",
        meeting_id));
    if (!transcripts) return roll_back_with<records::MeetingDetails>(*transaction, std::move(transcripts).error());

    auto speaker_names = first_column<std::optional<std::string>>(
        transaction->fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id));
    if (!speaker_names) return roll_back_with<records::MeetingDetails>(*transaction, std::move(speaker_names).error());

    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    // The outer optional is the row and the inner one the column, so a missing row and a NULL both
    // give no names.
    return to_details(std::move(*meeting), std::move(*transcripts), speaker_names->value_or(std::nullopt));
}

sql::Result<bool> MeetingsRepository::get_title_user_set(const sql::Pool& pool, std::string_view meeting_id) {
    auto value =
        first_column<bool>(pool.fetch_optional("SELECT title_user_set FROM meetings WHERE id = ?", meeting_id));
    if (!value) return sql::fail(std::move(value).error());
    // An unknown meeting reads as false, the same as a title the user never set.
    return value->value_or(false);
}

sql::Result<std::optional<std::string>> MeetingsRepository::get_template_id(const sql::Pool& pool,
                                                                            std::string_view meeting_id) {
    auto value = first_column<std::optional<std::string>>(
        pool.fetch_optional("SELECT template_id FROM meetings WHERE id = ?", meeting_id));
    if (!value) return sql::fail(std::move(value).error());
    // An unknown meeting and a NULL column both give nothing.
    return value->value_or(std::nullopt);
}

sql::Result<std::optional<std::string>> MeetingsRepository::get_auto_summary_state(const sql::Pool& pool,
                                                                                   std::string_view meeting_id) {
    auto value = first_column<std::optional<std::string>>(
        pool.fetch_optional("SELECT auto_summary_state FROM meetings WHERE id = ?", meeting_id));
    if (!value) return sql::fail(std::move(value).error());
    return value->value_or(std::nullopt);
}

sql::Result<bool> MeetingsRepository::update_title(const sql::Pool& pool, std::string_view meeting_id,
                                                   std::string_view title) {
    if (is_blank(meeting_id)) return sql::fail(empty_meeting_id_error());
    auto transaction = pool.begin();
    if (!transaction) return sql::fail(std::move(transaction).error());
    auto changed = transaction->execute("UPDATE meetings SET title = ?, updated_at = ? WHERE id = ?", title,
                                        DateTimeUtc::now(), meeting_id);
    if (!changed) return roll_back_with<bool>(*transaction, std::move(changed).error());
    // A missing meeting rolls back and returns false, not an error.
    if (*changed == 0) {
        if (auto rolled_back = transaction->rollback(); !rolled_back) return sql::fail(std::move(rolled_back).error());
        return false;
    }
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    return true;
}

sql::Result<bool> MeetingsRepository::update_folder_path(const sql::Pool& pool, std::string_view meeting_id,
                                                         std::string_view folder_path) {
    auto changed = pool.execute("UPDATE meetings SET folder_path = ?, updated_at = ? WHERE id = ?", folder_path,
                                DateTimeUtc::now(), meeting_id);
    if (!changed) return sql::fail(std::move(changed).error());
    // Unlike update_title, this runs outside a transaction and does not check for a blank id.
    if (*changed == 0) return false;
    core::log::info(kTarget, "Updated folder_path for meeting {}: {}", meeting_id, folder_path);
    return true;
}

sql::Result<bool> MeetingsRepository::update_tags(const sql::Pool& pool, std::string_view meeting_id,
                                                  const std::vector<std::string>& remove,
                                                  const std::optional<std::string>& add) {
    // Immediate: no other writer can change the tags between the read and
    // the write, so concurrent moves of one meeting all keep their change.
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    auto stored = first_column<std::optional<std::string>>(
        transaction->fetch_optional("SELECT tags FROM meetings WHERE id = ?", meeting_id));
    if (!stored) return sql::fail(std::move(stored).error());
    auto tags = parse_tags(stored->value_or(std::nullopt));
    if (!tags) return sql::fail(std::move(tags).error());

    // Every copy of each listed tag is removed before `add` is appended, and the added tag is not
    // checked against those already there: ["work", "x"] with remove ["work"] and add "home" gives
    // ["x", "home"].
    std::erase_if(*tags, [&](const std::string& tag) { return std::ranges::find(remove, tag) != remove.end(); });
    if (add) tags->push_back(*add);
    const auto text = core::record::to_text(*tags);

    auto changed = transaction->execute("UPDATE meetings SET tags = ?, updated_at = ? WHERE id = ?", text,
                                        DateTimeUtc::now(), meeting_id);
    if (!changed) return sql::fail(std::move(changed).error());
    // A meeting with no row reads as no tags above, and then changes no row here.
    if (*changed == 0) return false;
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    core::log::info(kTarget, "Set tags {} for meeting {}", tags_for_log(*tags), meeting_id);
    return true;
}

sql::Status MeetingsRepository::update_template_id(const sql::Pool& pool, std::string_view meeting_id,
                                                   std::string_view template_id) {
    return as_status(pool.execute("UPDATE meetings SET template_id = ?, updated_at = ? WHERE id = ?", template_id,
                                  DateTimeUtc::now(), meeting_id));
}

sql::Status MeetingsRepository::set_transcription_mode(const sql::Pool& pool, std::string_view meeting_id,
                                                       std::string_view mode) {
    // Unlike the other setters, this one leaves updated_at as it was.
    return as_status(pool.execute("UPDATE meetings SET transcription_mode = ? WHERE id = ?", mode, meeting_id));
}

sql::Result<std::optional<core::Json>> MeetingsRepository::get_speaker_names(const sql::Pool& pool,
                                                                           std::string_view meeting_id) {
    // Uses fetch_one, so a missing meeting is left to that call to report rather than read as no
    // names.
    auto row = pool.fetch_one("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id);
    if (!row) return sql::fail(std::move(row).error());
    auto stored = row->get<std::optional<std::string>>("speaker_names");
    if (!stored) return sql::fail(std::move(stored).error());
    return records::parse_speaker_names(*stored);
}

sql::Result<core::Json> MeetingsRepository::merge_speaker_names(const sql::Pool& pool, std::string_view meeting_id,
                                                                const core::Json& updates) {
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    auto row = transaction->fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id);
    if (!row) return sql::fail(std::move(row).error());
    // A missing meeting rolls back and reports row_not_found, so nothing is created for an unknown
    // id.
    if (!*row) return roll_back_with<core::Json>(*transaction, sql::Error::row_not_found());
    auto stored = (*row)->get<std::optional<std::string>>("speaker_names");
    if (!stored) return sql::fail(std::move(stored).error());

    const auto names = merged_speaker_names(*stored, updates);
    core::Json merged = core::Json::object();
    for (const auto& [label, name] : names) merged[label] = name;
    // When every label has been removed, the column is set to NULL instead of "{}", while the
    // caller still gets an empty object back.
    const std::optional<std::string> text =
        names.empty() ? std::nullopt : std::optional<std::string>(core::to_compact_text(merged));

    auto changed = transaction->execute("UPDATE meetings SET speaker_names = ?, updated_at = ? WHERE id = ?", text,
                                        DateTimeUtc::now(), meeting_id);
    if (!changed) return sql::fail(std::move(changed).error());
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    core::log::info(kTarget, "Merged speaker names for meeting {} ({} labels named)", meeting_id, names.size());
    return merged;
}

sql::Result<std::uint64_t> MeetingsRepository::set_auto_summary_state(const sql::Pool& pool,
                                                                      std::string_view meeting_id,
                                                                      const std::optional<std::string>& state) {
    auto changed = pool.execute("UPDATE meetings SET auto_summary_state = ?, updated_at = ? WHERE id = ?", state,
                                DateTimeUtc::now(), meeting_id);
    if (!changed) return sql::fail(std::move(changed).error());
    core::log::info(kTarget, "Set auto_summary_state='{}' for meeting_id: {}", state.value_or("NULL"), meeting_id);
    // The count of changed rows is 0 for an unknown id and is returned, not turned into an error.
    return *changed;
}

sql::Result<bool> MeetingsRepository::transition_auto_summary_state(
    const sql::Pool& pool, std::string_view meeting_id,
    const std::vector<std::optional<std::string>>& allowed_previous, std::string_view new_state) {
    // The allowed states are bound like every other value; only the fixed
    // condition texts below make up the statement.
    std::vector<sql::Param> params{sql::to_param(new_state), to_param(DateTimeUtc::now()),
                                   sql::to_param(meeting_id)};
    std::vector<std::string_view> conditions;
    bool allows_null = false;
    for (const auto& state : allowed_previous) {
        if (!state) {
            allows_null = true;
            continue;
        }
        conditions.push_back("auto_summary_state = ?");
        params.push_back(sql::to_param(*state));
    }
    // A null in the list becomes one IS NULL test, however many nulls it holds. [none, "pending",
    // "failed"] gives "(auto_summary_state = ? OR auto_summary_state = ? OR auto_summary_state IS
    // NULL)" with "pending" and "failed" bound after the id.
    if (allows_null) conditions.push_back("auto_summary_state IS NULL");
    // An empty list gives "1=0", which matches no row, so the call returns false and changes
    // nothing.
    const auto condition = conditions.empty() ? std::string("1=0") : fmt::format("({})", fmt::join(conditions, " OR "));
    const auto statement =
        "UPDATE meetings SET auto_summary_state = ?, updated_at = ? WHERE id = ? AND " + condition;

    auto changed = pool.run_execute(statement, params);
    if (!changed) return sql::fail(std::move(changed).error());
    if (*changed == 0) {
        core::log::info(kTarget, "State transition to '{}' skipped for meeting_id: {} (not in expected state)",
                        new_state, meeting_id);
        return false;
    }
    core::log::info(kTarget, "Transitioned auto_summary_state to '{}' for meeting_id: {}", new_state, meeting_id);
    return true;
}

sql::Result<bool> MeetingsRepository::delete_meeting(const sql::Pool& pool, std::string_view meeting_id) {
    if (is_blank(meeting_id)) return sql::fail(empty_meeting_id_error());
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());

    // Used for access errors once the transaction is open; it logs and returns the error, and a
    // failed rollback does not replace it.
    auto failed = [&](sql::Error error) -> sql::Result<bool> {
        (void)transaction->rollback();
        core::log::error(kTarget, "Failed to delete meeting {}: {}", meeting_id, error.text());
        return sql::fail(std::move(error));
    };

    auto exists = transaction->fetch_optional("SELECT 1 FROM meetings WHERE id = ?", meeting_id);
    if (!exists) return failed(std::move(exists).error());
    // A missing meeting is logged and returns false, not an error.
    if (!*exists) {
        core::log::error(kTarget, "Meeting {} not found for deletion", meeting_id);
        (void)transaction->rollback();
        return false;
    }
    // The rows tied to the meeting by meeting_id are deleted first and the meeting row last, all
    // before one commit, so a failure at any step leaves all four tables as they were.
    for (const auto* statement : {"DELETE FROM transcript_chunks WHERE meeting_id = ?",
                                  "DELETE FROM summary_processes WHERE meeting_id = ?",
                                  "DELETE FROM transcripts WHERE meeting_id = ?"}) {
        if (auto deleted = transaction->execute(statement, meeting_id); !deleted)
            return failed(std::move(deleted).error());
    }
    auto deleted = transaction->execute("DELETE FROM meetings WHERE id = ?", meeting_id);
    if (!deleted) return failed(std::move(deleted).error());
    // Zero rows here, after the existence check in this same transaction, rolls back the child
    // deletions as well.
    if (*deleted == 0) {
        (void)transaction->rollback();
        return false;
    }
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    core::log::info(kTarget, "Successfully deleted meeting {} and all associated data", meeting_id);
    return true;
}

}  // namespace velmaris::database::repositories
