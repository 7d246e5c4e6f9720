/*
 * Upserts a meeting's transcript text and summarisation parameters into transcript_chunks. It is
 * keyed by meeting_id through ON CONFLICT, so repeated saves for one meeting overwrite a single
 * row rather than adding rows.
 */
#include "database/repositories/transcript_chunk.hpp"

#include "core/log.hpp"
#include "database/models.hpp"

namespace velmaris::database::repositories {

sql::Result<std::uint64_t> TranscriptChunkRepository::save_transcript_data(
    const sql::Pool& pool, std::string_view meeting_id, std::string_view transcript_text, std::string_view model,
    std::string_view model_name, std::int32_t chunk_size, std::int32_t overlap) {
    core::log::info("app_lib::database::repositories::transcript_chunk",
                    "Saving transcript data to transcript_chunks for meeting_id: {}", meeting_id);
    // created_at is set to the time of each save, so after a replace it holds the time of the last
    // write, not the first. The conflict target needs a unique constraint on meeting_id for the
    // upsert to apply.
    return pool.execute(
        "INSERT INTO transcript_chunks (meeting_id, transcript_text, model, model_name, chunk_size, overlap, "
        "created_at) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(meeting_id) DO UPDATE SET "
        "transcript_text = excluded.transcript_text, model = excluded.model, model_name = excluded.model_name, "
        "chunk_size = excluded.chunk_size, overlap = excluded.overlap, created_at = excluded.created_at",
        meeting_id, transcript_text, model, model_name, chunk_size, overlap, DateTimeUtc::now());
}

}  // namespace velmaris::database::repositories
