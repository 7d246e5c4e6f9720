/*
 * Writes and reads the `meeting_chunks` rows of one meeting. save_chunks replaces a meeting's
 * whole set inside one immediate transaction: it deletes the old rows, inserts the new ones in
 * list order, then commits. set_embedding fills the embedding columns of a single chunk by id, and
 * get_chunks reads a meeting's chunks back. Each failure is logged under kTarget, and the access
 * layer's error is handed back as it came.
 */
#include "database/repositories/meeting_chunks.hpp"

#include "core/log.hpp"
#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::meeting_chunks";

}  // namespace

sql::Status MeetingChunksRepository::save_chunks(const sql::Pool& pool, std::string_view meeting_id,
                                                 const std::vector<MeetingChunk>& chunks) {
    // Checked before a transaction is opened, so a blank id does no database work.
    if (is_blank(meeting_id)) {
        core::log::error(kTarget, "Attempted to save chunks with empty meeting_id");
        return sql::fail(empty_meeting_id_error());
    }
    // Immediate asks for the write lock at begin, so two saves for the same meeting cannot
    // interleave their deletes and inserts.
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) {
        core::log::error(kTarget, "Failed to begin transaction for meeting_id {}: {}", meeting_id,
                         transaction.error().text());
        return sql::fail(std::move(transaction).error());
    }
    // The delete matches the `meeting_id` argument, while each insert uses the chunk's own field.
    // A chunk carrying a different id therefore lands under that other meeting, and later saves
    // for this id never remove it.
    if (auto deleted = transaction->execute("DELETE FROM meeting_chunks WHERE meeting_id = ?", meeting_id); !deleted) {
        core::log::error(kTarget, "Failed to delete existing chunks for meeting_id {}: {}", meeting_id,
                         deleted.error().text());
        return sql::fail(std::move(deleted).error());
    }
    core::log::info(kTarget, "Saving {} chunks for meeting_id: {}", chunks.size(), meeting_id);
    // The first insert that fails ends the loop and returns before commit, so none of this call's
    // rows are committed.
    for (const auto& chunk : chunks) {
        auto inserted = transaction->execute(
            "INSERT INTO meeting_chunks (id, meeting_id, chunk_index, text_content, embedding, embedding_model, "
            "embedding_dimensions, metadata, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            chunk.id, chunk.meeting_id, chunk.chunk_index, chunk.text_content, chunk.embedding, chunk.embedding_model,
            chunk.embedding_dimensions, chunk.metadata, chunk.created_at);
        if (!inserted) {
            core::log::error(kTarget, "Failed to insert chunk {} (index {}) for meeting_id {}: {}", chunk.id,
                             chunk.chunk_index, meeting_id, inserted.error().text());
            return sql::fail(std::move(inserted).error());
        }
    }
    // Until this succeeds, the delete and the inserts are not committed.
    if (auto committed = transaction->commit(); !committed) {
        core::log::error(kTarget, "Failed to commit transaction for meeting_id {}: {}", meeting_id,
                         committed.error().text());
        return sql::fail(std::move(committed).error());
    }
    core::log::info(kTarget, "Successfully saved chunks for meeting_id: {}", meeting_id);
    return {};
}

sql::Status MeetingChunksRepository::set_embedding(const sql::Pool& pool, std::string_view chunk_id,
                                                   const sql::Blob& embedding, std::string_view model,
                                                   std::int64_t dimensions) {
    // The changed-row count is not examined, so an unknown chunk_id changes nothing and still
    // returns success.
    auto stored = pool.execute(
        "UPDATE meeting_chunks SET embedding = ?, embedding_model = ?, embedding_dimensions = ? WHERE id = ?",
        embedding, model, dimensions, chunk_id);
    if (!stored) {
        core::log::error(kTarget, "Failed to store the embedding of chunk {}: {}", chunk_id, stored.error().text());
        return sql::fail(std::move(stored).error());
    }
    return {};
}

sql::Result<std::vector<MeetingChunk>> MeetingChunksRepository::get_chunks(const sql::Pool& pool,
                                                                           std::string_view meeting_id) {
    if (is_blank(meeting_id)) {
        core::log::error(kTarget, "Attempted to get chunks with empty meeting_id");
        return sql::fail(empty_meeting_id_error());
    }
    // Ordering by chunk_index gives callers the sequence that save_chunks stored. Rows with equal
    // indexes come back in whatever order the engine picks.
    auto chunks = decode_rows<MeetingChunk>(pool.fetch_all(
        "SELECT id, meeting_id, chunk_index, text_content, embedding, embedding_model, embedding_dimensions, "
        "metadata, created_at FROM meeting_chunks WHERE meeting_id = ? ORDER BY chunk_index ASC",
        meeting_id));
    if (!chunks) {
        core::log::error(kTarget, "Failed to retrieve chunks for meeting_id {}: {}", meeting_id,
                         chunks.error().text());
        return sql::fail(std::move(chunks).error());
    }
    core::log::info(kTarget, "Retrieved {} chunks for meeting_id: {}", chunks->size(), meeting_id);
    return chunks;
}

}  // namespace velmaris::database::repositories
