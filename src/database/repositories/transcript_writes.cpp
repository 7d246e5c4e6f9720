// The writing operations of the transcripts repository.
#include "core/log.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/transcript.hpp"

namespace velmaris::database::repositories {
namespace {
// Both writing methods log under this one name.
constexpr std::string_view kTarget = "app_lib::database::repositories::transcript";
}

sql::Result<std::size_t> TranscriptsRepository::save_transcripts(
    const sql::Pool& pool, std::string_view meeting_id, const std::vector<records::TranscriptSegment>& segments) {
    // Checked before anything else, so no transaction is opened for a blank meeting id.
    if (is_blank(meeting_id)) return sql::fail(empty_meeting_id_error());
    // An empty list succeeds with 0 and never opens a transaction.
    if (segments.empty()) {
        core::log::info(kTarget, "No transcripts to add for meeting {} (valid empty array)", meeting_id);
        return std::size_t{0};
    }
    // All segments go in under one transaction, so a failing segment leaves none of the meeting's
    // segments written.
    auto transaction = pool.begin();
    if (!transaction) return sql::fail(std::move(transaction).error());
    for (const auto& segment : segments) {
        // Each insert gets a freshly generated id, so saving the same segments twice stores them
        // twice.
        auto inserted = transaction->execute(
            "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, audio_start_time, audio_end_time, "
            "duration, speaker_id, word_timestamps, sequence_id, cleaned_text) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            new_prefixed_id("transcript-"), meeting_id, segment.text, segment.timestamp, segment.audio_start_time,
            segment.audio_end_time, segment.duration, segment.speaker_id, segment.word_timestamps,
            segment.sequence_id, segment.cleaned_text);
        if (!inserted) {
            core::log::error(kTarget, "Failed to save transcript segment for meeting {}: {}", meeting_id,
                             inserted.error().text());
            // If the rollback itself fails, its error is returned instead of the insert error,
            // which then survives only in the log.
            if (auto rolled_back = transaction->rollback(); !rolled_back)
                return sql::fail(std::move(rolled_back).error());
            return sql::fail(std::move(inserted).error());
        }
    }
    // Logged before commit, so this message appears even when the commit then fails.
    core::log::info(kTarget, "Successfully saved {} transcript segments for meeting {}", segments.size(), meeting_id);
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    return segments.size();
}

sql::Result<bool> TranscriptsRepository::update_cleaned_text(const sql::Pool& pool, std::string_view meeting_id,
                                                             std::int64_t sequence_id,
                                                             std::string_view cleaned_text) {
    // Matches rows by meeting and sequence number. When several rows share both, for example after
    // a repeated save, all of them are updated.
    auto changed = pool.execute("UPDATE transcripts SET cleaned_text = ? WHERE meeting_id = ? AND sequence_id = ?",
                                cleaned_text, meeting_id, sequence_id);
    if (!changed) return sql::fail(std::move(changed).error());
    // No matching row is not an error; it answers false.
    return *changed > 0;
}

}  // namespace velmaris::database::repositories
