// Embeddings of meeting chunks: the stored vector format, the embedding job
// and the source of question embeddings that the chunk search asks.
//
// The stored blob is the vector's components as 32-bit little-endian IEEE-754
// floats, one after the other, no header. This edition computes no embedding
// on the device: without an installed source the job and the question search
// fail at once with fixed texts; tests and a later engine install a source of
// their own, which then embeds the chunks and the questions alike.
//
// Thread-safety: every function may run on any thread; the source slot is
// guarded and handed out as a shared pointer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql/pool.hpp"

namespace velmaris::rag {

struct EmbeddingError {
    enum Kind { ModelNotAvailable, ApiRequestFailed, NetworkTimeout, SerializationFailed, DatabaseError, InvalidDimensions };
    Kind kind = ApiRequestFailed;
    std::string text;            // the carried text (all kinds but the two numeric ones)
    std::uint64_t expected = 0;  // InvalidDimensions: expected count; NetworkTimeout: seconds
    std::uint64_t actual = 0;    // InvalidDimensions: actual count

    // "API request failed: …", "Invalid embedding dimensions: expected 3, got 2", …
    std::string display() const;
};

template <class T>
using EmbeddingResult = std::expected<T, EmbeddingError>;

struct EmbeddingFailure {
    std::string chunk_id;
    std::string error;
};

struct EmbeddingStats {
    std::vector<EmbeddingFailure> failures;
    std::uint64_t success_count = 0;
    std::uint64_t failure_count = 0;
};

inline constexpr std::string_view kIndexingUnavailable =
    "On-device embeddings are unavailable in this build; indexing runs in the cloud.";
inline constexpr std::string_view kSemanticSearchUnavailable =
    "On-device embeddings are unavailable in this build; semantic search runs in the cloud.";

// The embedding job of a meeting's stored chunks: each chunk gets the
// installed source's vector, its model name and dimension; a chunk the
// source fails on is counted and keeps its row. Without an installed source
// it fails with ApiRequestFailed (kIndexingUnavailable), touching no row; a
// meeting without chunks fails with ApiRequestFailed "No chunks found for
// meeting <id>".
EmbeddingResult<EmbeddingStats> embed_meeting(const database::sql::Pool& pool, const std::string& meeting_id);

// SerializationFailed "Invalid byte length: N (must be divisible by 4)".
EmbeddingResult<std::vector<float>> bytes_to_embedding(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> embedding_to_bytes(const std::vector<float>& vector);

// Where the search gets the embedding of a question and the job those of chunks.
class EmbeddingSource {
public:
    virtual ~EmbeddingSource() = default;
    virtual EmbeddingResult<std::vector<float>> embed_query(std::string_view query) const = 0;
    // Stored beside each chunk's vector.
    virtual std::string model_name() const { return "installed"; }
};

// The source in use: the one installed, else the default that answers
// ApiRequestFailed (kSemanticSearchUnavailable).
std::shared_ptr<const EmbeddingSource> current_embedding_source();
// nullptr restores the default.
void set_embedding_source(std::shared_ptr<const EmbeddingSource> source);

}  // namespace velmaris::rag
