// The retrieval chunks of a meeting (`meeting_chunks`): its transcript cut
// into overlapping pieces, each optionally with an embedding. Every field is
// written as the caller gives it. Stateless; errors are logged here and
// returned unchanged. Log target: app_lib::database::repositories::meeting_chunks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct MeetingChunk {
    std::string id;
    std::string meeting_id;
    std::int64_t chunk_index = 0;
    std::string text_content;
    std::optional<sql::Blob> embedding;
    std::optional<std::string> embedding_model;
    std::optional<std::int64_t> embedding_dimensions;
    std::optional<std::string> metadata;  // JSON text
    std::string created_at;
    friend bool operator==(const MeetingChunk&, const MeetingChunk&) = default;
};

struct MeetingChunksRepository {
    // Replaces every chunk of the meeting with `chunks` in one transaction; a
    // failure keeps the chunks it had (an empty list removes them all). Each
    // row takes the chunk's own `meeting_id`. Blank id: the invalid-data error
    // "meeting_id cannot be empty".
    static sql::Status save_chunks(const sql::Pool& pool, std::string_view meeting_id,
                                   const std::vector<MeetingChunk>& chunks);
    // In chunk_index order; empty when the meeting has none.
    static sql::Result<std::vector<MeetingChunk>> get_chunks(const sql::Pool& pool, std::string_view meeting_id);
    // The embedding of one chunk, with the model that made it and its length.
    static sql::Status set_embedding(const sql::Pool& pool, std::string_view chunk_id, const sql::Blob& embedding,
                                     std::string_view model, std::int64_t dimensions);
};

template <>
struct RowColumns<MeetingChunk> {
    static auto columns() {
        using R = MeetingChunk;
        return std::make_tuple(column("id", &R::id), column("meeting_id", &R::meeting_id),
                               column("chunk_index", &R::chunk_index), column("text_content", &R::text_content),
                               column("embedding", &R::embedding), column("embedding_model", &R::embedding_model),
                               column("embedding_dimensions", &R::embedding_dimensions),
                               column("metadata", &R::metadata), column("created_at", &R::created_at));
    }
};

}  // namespace velmaris::database::repositories
